// Maximum-weight perfect assignment of n rows to n columns (Kuhn-Munkres with slack
// tracking, O(n^3)), over the top-left n x n block of an N x N weight table. The
// render-item matcher hands it negated distances to find the closest pairing. Weights
// must be finite.
#pragma once

#include <algorithm>
#include <cassert>
#include <limits>

template <int N = 1000>
class HungarianMethod {
public:
    static const int MAX_SIZE = N;

    // Assigns every row below n a distinct column below n so that the summed weight is
    // largest; returns that sum.
    double operator()(const double weights[N][N], int size)
    {
        initialize(weights, size);
        augment(weights);
        double total = 0.0;
        for (int x = 0; x < n; ++x)
            total += weights[x][xy[x]];
        return total;
    }

    // Labels: lx at each row's largest weight, ly at 0; the assignment empty.
    void initialize(const double weights[N][N], int size)
    {
        assert(size >= 0 && size <= N && "assignment larger than the solver");
        n = size;
        max_match = 0;
        for (int x = 0; x < n; ++x) {
            lx[x] = -std::numeric_limits<double>::infinity();
            for (int y = 0; y < n; ++y)
                lx[x] = std::max(lx[x], weights[x][y]);
            xy[x] = -1;
        }
        std::fill(ly, ly + n, 0.0);
        std::fill(yx, yx + n, -1);
    }

    // Completes the assignment begun by initialize: one augmenting path per free row.
    void augment(const double weights[N][N])
    {
        while (max_match < n)
            augmentOnce(weights);
    }

    // The column of row x and the row of column y (-1 while free).
    int matching(int x) const { return xy[x]; }
    int reverseMatching(int y) const { return yx[y]; }
    int size() const { return n; }

private:
    // Slack below this counts as a tight edge (labels move by sums of weights).
    static constexpr double kTight = 1e-9;

    void augmentOnce(const double w[N][N])
    {
        std::fill(S, S + n, false);
        std::fill(T, T + n, false);
        std::fill(prev, prev + n, -1);

        int queue[N];
        int head = 0, tail = 0;
        int root = 0;
        while (xy[root] != -1)
            ++root;
        queue[tail++] = root;
        prev[root] = -2;
        S[root] = true;
        for (int y = 0; y < n; ++y) {
            slack[y] = lx[root] + ly[y] - w[root][y];
            slackx[y] = root;
        }

        int x = -1, y = -1;
        for (;;) {
            while (head < tail && y < 0) {
                x = queue[head++];
                for (int c = 0; c < n; ++c) {
                    if (T[c] || lx[x] + ly[c] - w[x][c] > kTight)
                        continue;
                    if (yx[c] == -1) {
                        y = c;
                        break;
                    }
                    T[c] = true;
                    queue[tail++] = yx[c];
                    addToTree(w, yx[c], x);
                }
            }
            if (y >= 0)
                break;

            updateLabels();
            head = tail = 0;
            for (int c = 0; c < n && y < 0; ++c) {
                if (T[c] || slack[c] > kTight)
                    continue;
                if (yx[c] == -1) {
                    x = slackx[c];
                    y = c;
                } else {
                    T[c] = true;
                    if (!S[yx[c]]) {
                        queue[tail++] = yx[c];
                        addToTree(w, yx[c], slackx[c]);
                    }
                }
            }
            if (y >= 0)
                break;
        }

        // Flip the alternating path from the free column back to the root.
        ++max_match;
        for (int cx = x, cy = y; cx != -2;) {
            const int next = xy[cx];
            yx[cy] = cx;
            xy[cx] = cy;
            cx = prev[cx];
            cy = next;
        }
    }

    void addToTree(const double w[N][N], int x, int prevx)
    {
        S[x] = true;
        prev[x] = prevx;
        for (int y = 0; y < n; ++y) {
            const double s = lx[x] + ly[y] - w[x][y];
            if (s < slack[y]) {
                slack[y] = s;
                slackx[y] = x;
            }
        }
    }

    void updateLabels()
    {
        double delta = std::numeric_limits<double>::infinity();
        for (int y = 0; y < n; ++y)
            if (!T[y])
                delta = std::min(delta, slack[y]);
        for (int x = 0; x < n; ++x)
            if (S[x])
                lx[x] -= delta;
        for (int y = 0; y < n; ++y) {
            if (T[y])
                ly[y] += delta;
            else
                slack[y] -= delta;
        }
    }

    int n = 0;
    int max_match = 0;
    double lx[N], ly[N];  // row and column labels
    int xy[N], yx[N];     // column of each row, row of each column; -1 = free
    bool S[N], T[N];      // rows and columns in the alternating tree
    double slack[N];      // least lx + ly - w of each column over the tree's rows
    int slackx[N];        // the row giving that slack
    int prev[N];          // tree parent of each row; -2 for the root
};
