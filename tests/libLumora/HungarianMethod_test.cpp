// The assignment solver against brute force over every permutation.
#include "HungarianMethod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The largest table, and the limit for brute force: 8 rows mean 8! = 40320 permutations per table.
constexpr int N = 8;
typedef double Table[N][N];

// Row r takes columns[r]. The columns start in ascending order because next_permutation stops when
// it wraps around to that order; any other start would skip permutations.
double bestByBruteForce(const Table& w, int n)
{
    std::vector<int> columns(static_cast<size_t>(n));
    std::iota(columns.begin(), columns.end(), 0);
    // Not 0: the negated distances give totals below zero, which would all lose against it.
    double best = -std::numeric_limits<double>::infinity();
    do {
        double total = 0.0;
        for (int row = 0; row < n; ++row)
            total += w[row][columns[static_cast<size_t>(row)]];
        best = std::max(best, total);
    } while (std::next_permutation(columns.begin(), columns.end()));
    return best;
}

TEST(HungarianMethod, FindsTheBestAssignmentOfRandomTables)
{
    // A fixed seed, so that a failing kind, n and trial can be run again with the same weights.
    std::mt19937 random(2024);
    auto solver = std::make_unique<HungarianMethod<N>>();
    // Continuous weights, then small integers (many ties), then negated distances as the
    // matcher hands them.
    std::uniform_real_distribution<double> real(-5.0, 5.0);
    std::uniform_int_distribution<int> small(0, 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int kind = 0; kind < 3; ++kind) {
        for (int n = 1; n <= N; ++n) {
            for (int trial = 0; trial < 40; ++trial) {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " n " << n << " trial " << trial);
                Table w = {};
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c)
                        w[r][c] = kind == 0 ? real(random) : kind == 1 ? small(random) : -unit(random);
                const double total = (*solver)(w, n);
                // Totals are compared, not assignments, since tied weights allow several best
                // ones. The tolerance covers sums formed in a different order.
                ASSERT_NEAR(total, bestByBruteForce(w, n), 1e-9);

                // A permutation: every row one column, every column one row, consistently.
                std::vector<bool> used(static_cast<size_t>(n), false);
                double sum = 0.0;
                for (int r = 0; r < n; ++r) {
                    const int c = solver->matching(r);
                    // These two stop the test at once because c is used as an index below; an
                    // unmatched row must not reach used[c].
                    ASSERT_GE(c, 0);
                    ASSERT_LT(c, n);
                    EXPECT_FALSE(used[static_cast<size_t>(c)]);
                    used[static_cast<size_t>(c)] = true;
                    EXPECT_EQ(solver->reverseMatching(c), r);
                    sum += w[r][c];
                }
                EXPECT_DOUBLE_EQ(sum, total);
            }
        }
    }
}

TEST(HungarianMethod, EmptyAssignmentIsZero)
{
    auto solver = std::make_unique<HungarianMethod<N>>();
    Table w = {};
    // With no rows there is nothing to add up, so the result can be compared exactly.
    EXPECT_EQ((*solver)(w, 0), 0.0);
}

} // namespace
