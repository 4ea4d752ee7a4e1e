// The line-oriented key = value configuration file ("config.inp") the engine reads its
// settings from and writes them back to. Parsing is lenient by design: bad lines are
// skipped, malformed numbers read as 0, and nothing here ever aborts on file content.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <sstream>
#include <string>

class ConfigFile {
public:
    // Thrown when a file cannot be opened; carries the name that was asked for.
    struct file_not_found {
        std::string filename;
        explicit file_not_found(const std::string& filename_ = std::string())
            : filename(filename_) {}
    };

    // Largest configuration file read.
    static constexpr std::size_t maxFileBytes = std::size_t(16) << 20;

    // Reads `filename` and parses all of it with operator>>. Throws file_not_found when
    // the file cannot be opened, or is not a regular file of at most maxFileBytes (that
    // case is also reported on standard error with the reason).
    ConfigFile(const std::string& filename, const std::string& delimiter = "=",
               const std::string& comment = "#", const std::string& sentry = "EndConfigFile");
    // Delimiter "=", comment "#", no sentry, no entries.
    ConfigFile();

    // The stored value converted with string_as_T, or `def` when the key has no entry.
    // Numbers use stream extraction: "48px" reads as 48, text without a number as 0.
    template <class T>
    T read(const std::string& key, const T& def) const;

    // Sets key to T_as_string(value), both trimmed; replaces an existing entry.
    template <class T>
    void add(const std::string& key, const T& value);

    void remove(const std::string& key);
    bool keyExists(const std::string& key) const;

    // Strips leading and trailing " \t\n\v\f\r" in place.
    static void trim(std::string& s);

    // int as decimal, float in the stream's default form (1.0 -> "1"), bool as "1"/"0".
    template <class T>
    static std::string T_as_string(const T& t);
    // Stream extraction of a T; 0 (a value-initialised T) when nothing could be read.
    template <class T>
    static T string_as_T(const std::string& s);

    // Parses key = value lines (with continuation lines) into the map; returns the stream.
    friend std::istream& operator>>(std::istream& is, ConfigFile& cf);
    // Writes "key <delimiter> value" lines in key order; comments and sentry are not kept.
    friend std::ostream& operator<<(std::ostream& os, const ConfigFile& cf);

protected:
    std::string delimiter; // separates key from value
    std::string comment;   // starts a comment that runs to the end of the line
    std::string sentry;    // ends parsing wherever it appears; empty means none
    std::map<std::string, std::string> contents; // keys byte-wise ordered, case-sensitive
};

template <class T>
std::string ConfigFile::T_as_string(const T& t)
{
    std::ostringstream ost;
    ost << t;
    return ost.str();
}

template <>
inline std::string ConfigFile::T_as_string<std::string>(const std::string& t)
{
    return t;
}

template <class T>
T ConfigFile::string_as_T(const std::string& s)
{
    T t{};
    std::istringstream ist(s);
    ist >> t;
    return t;
}

template <>
inline std::string ConfigFile::string_as_T<std::string>(const std::string& s)
{
    return s;
}

// false for "FALSE", "F", "NO", "N", "0" and "NONE" in any letter case, true otherwise
// (the empty text included).
template <>
bool ConfigFile::string_as_T<bool>(const std::string& s);

template <class T>
T ConfigFile::read(const std::string& key, const T& def) const
{
    const auto p = contents.find(key);
    if (p == contents.end())
        return def;
    return string_as_T<T>(p->second);
}

template <class T>
void ConfigFile::add(const std::string& key, const T& value)
{
    std::string k = key;
    std::string v = T_as_string(value);
    trim(k);
    trim(v);
    contents[k] = v;
}
