// The one exception for every failure to make a preset. The reason is in message():
// what() is deliberately left as the standard library's text.
#pragma once

#include <exception>
#include <string>

class PresetFactoryException : public std::exception {
public:
    explicit PresetFactoryException(const std::string& message) : _message(message) {}
    virtual ~PresetFactoryException() {}

    const std::string& message() const { return _message; }

private:
    std::string _message;
};
