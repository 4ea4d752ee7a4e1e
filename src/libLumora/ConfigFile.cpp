// Parser and writer of the key = value configuration file.
#include "ConfigFile.hpp"

#include "PrintableText.hpp"
#include "RegularFile.hpp"

#include <cctype>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>

ConfigFile::ConfigFile(const std::string& filename, const std::string& delimiter_,
                       const std::string& comment_, const std::string& sentry_)
    : delimiter(delimiter_), comment(comment_), sentry(sentry_)
{
    // Read whole first: a FIFO or a link to a device under the name must neither block
    // the open nor be read without end.
    std::string text, why;
    const FileReadResult result = readRegularFile(filename, maxFileBytes, text, why);
    if (result != FileReadResult::Read) {
        if (result != FileReadResult::NotOpened)
            std::cerr << "[ConfigFile] cannot read " << printableText(filename) << ": " << why << std::endl;
        throw file_not_found(filename);
    }
    std::istringstream in(text);
    in >> *this;
}

ConfigFile::ConfigFile() : delimiter("="), comment("#") {}

void ConfigFile::remove(const std::string& key)
{
    // The key is matched as given, whereas stored keys are trimmed; an absent key is no error.
    contents.erase(key);
}

bool ConfigFile::keyExists(const std::string& key) const
{
    return contents.find(key) != contents.end();
}

void ConfigFile::trim(std::string& s)
{
    static const char whitespace[] = " \n\t\v\r\f";
    const auto last = s.find_last_not_of(whitespace);
    // Text of nothing but whitespace is settled here, so the search for a first character below
    // always finds one.
    if (last == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(last + 1);
    s.erase(0, s.find_first_not_of(whitespace));
}

template <>
bool ConfigFile::string_as_T<bool>(const std::string& s)
{
    std::string sup = s;
    // toupper is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char& c : sup)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return !(sup == "FALSE" || sup == "F" || sup == "NO" || sup == "N" || sup == "0" ||
             sup == "NONE");
}

namespace {
// Everything before the first comment marker (an empty marker blanks the line).
std::string cutComment(const std::string& line, const std::string& comment)
{
    return line.substr(0, line.find(comment));
}
} // namespace

std::istream& operator>>(std::istream& is, ConfigFile& cf)
{
    const std::string& delim = cf.delimiter;
    const std::string& comm = cf.comment;
    const std::string& sentry = cf.sentry;

    // One line of look-ahead: the line that ended a value is handled next.
    std::string nextline;
    // A key line held in nextline still has to be handled after the stream has ended, as when the
    // last line has no newline.
    while (is.good() || !nextline.empty()) {
        std::string line;
        if (nextline.empty()) {
            std::getline(is, line); // a carriage return stays part of the line
        } else {
            line.swap(nextline);
        }

        line = cutComment(line, comm);
        // Tested after the comment is cut, so a sentry inside a comment does not stop the parse.
        if (!sentry.empty() && line.find(sentry) != std::string::npos)
            return is;

        const auto delimPos = line.find(delim);
        if (delimPos == std::string::npos)
            continue;

        std::string key = line.substr(0, delimPos);
        // Only the first delimiter splits: "a=b=c" gives key "a" and value "b=c".
        std::string value = line.substr(delimPos + delim.length());

        // Lines without a delimiter continue the value until a blank line, a key line
        // or the sentry.
        while (is.good()) {
            std::getline(is, nextline);
            std::string copy = nextline;
            ConfigFile::trim(copy);
            // Checked before the comment is cut, so a comment-only line does not end the value.
            if (copy.empty())
                break;
            nextline = cutComment(nextline, comm);
            // nextline stays filled on this exit, and the outer loop takes it as its next line.
            if (nextline.find(delim) != std::string::npos)
                break;
            if (!sentry.empty() && nextline.find(sentry) != std::string::npos)
                break;
            copy = nextline;
            ConfigFile::trim(copy);
            if (!copy.empty())
                value += "\n";
            value += nextline;
            // Must be emptied once joined, or the outer loop would handle the same text again.
            nextline.clear();
        }

        ConfigFile::trim(key);
        ConfigFile::trim(value);
        // A repeated key overwrites the earlier entry, so the last one wins.
        cf.contents[key] = value;
    }
    return is;
}

std::ostream& operator<<(std::ostream& os, const ConfigFile& cf)
{
    for (const auto& entry : cf.contents)
        os << entry.first << " " << cf.delimiter << " " << entry.second << std::endl;
    return os;
}
