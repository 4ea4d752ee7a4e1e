// Base of the built-in self checks (PCMTest, ExprTest, ParamTest, ParserTest).
#pragma once

#include <string>

class Test {
public:
    explicit Test(const std::string& name) : name(name) {}
    // True when the self check passes.
    virtual bool test() = 0;
    virtual ~Test() = default;

    const std::string name;

protected:
    // Returns ok; when false, prints "failed <message>" on standard output first.
    bool verify(const char* message, bool ok);
};
