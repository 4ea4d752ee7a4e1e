// Outside text in log lines: the escaping against a decoder of its own output, and real
// log lines of each library, given names and preset text that hold terminal controls,
// captured and checked to hold no raw control byte.
#include "PrintableText.hpp"

#include "FileScanner.hpp"
#include "NativePresetFactory/NativePresetFactory.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Shader.hpp"
#include "Renderer/ShaderEngine.hpp"
#include "Renderer/TextureManager.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"
#include "support/EngineHarness.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

using namespace lumora::test;

namespace {

// Holds for '0' to '9' and lowercase 'a' to 'f', the digits the expected texts below use; it
// relies on digits sorting before letters. 'b' gives 98 - 97 + 10 = 11.
int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The bytes printableText was given: \xNN is the byte NN, every other byte itself.
std::string decode(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // i + 3 < size makes sure both digits exist before they are read. With "\x1b" at i = 0 the
        // size is 4, so 3 < 4 holds and the byte is 1 * 16 + 11 = 27.
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() && std::isxdigit(text[i + 2]) &&
            std::isxdigit(text[i + 3])) {
            bytes += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            // Together with the loop's ++i this passes the four characters of one escape.
            i += 3;
        } else {
            // A backslash that starts no full escape stays as it is. This makes decoding
            // unambiguous only if printableText escapes a backslash that would read as one:
            // "\x5cx1b" decodes to a backslash, then the plain text "x1b", which is not scanned
            // again as an escape.
            bytes += text[i];
        }
    }
    return bytes;
}

// The first byte of text a terminal acts on (newlines and tabs aside), as "0xNN at i";
// empty when there is none.
std::string rawControl(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // UTF-8 writes U+0080 to U+009F as 0xc2 followed by 0x80 to 0x9f, so the pair is tested,
        // not the single byte. 0xc2 0xa0 is a no-break space and passes, as does a 0x9b without
        // 0xc2 before it.
        const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f || c1) {
            char where[32];
            // For a pair, the value shown is the second byte while the index is that of 0xc2. The
            // mask undoes sign extension where char is signed: 0x9b would otherwise print as
            // 0xffffff9b.
            std::snprintf(where, sizeof where, "0x%02x at %zu", c1 ? text[i + 1] & 0xff : c, i);
            return where;
        }
    }
    return "";
}

} // namespace

TEST(PrintableText, ControlBytesAreWrittenAsHexEscapes)
{
    // The length is given because construction from a plain literal would stop at the NUL and
    // leave just "a".
    const std::string nul("a\0b", 3);
    // Some literals below are split in two because a hex escape takes in all hex digits that
    // follow: in "\x1bc" the c would become part of the number.
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
        // The default lets rows leave the mode out; the listing row sets Keep, where newline and
        // tab stay but a carriage return is still escaped.
        LineBreaks lineBreaks = LineBreaks::Escape;
    } cases[] = {
        {"a plain name", "Lumora - Amber Tunnel.swrl", "Lumora - Amber Tunnel.swrl"},
        {"ESC c, which resets a terminal", "\x1b" "c.swrl", "\\x1bc.swrl"},
        {"an ESC sequence retitling the window", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"BEL", "a\ab", "a\\x07b"},
        {"CR and LF", "one\r\ntwo", "one\\x0d\\x0atwo"},
        {"DEL", "x\x7f", "x\\x7f"},
        {"NUL", nul, "a\\x00b"},
        {"a tab in one line", "a\tb", "a\\x09b"},
        {"UTF-8 stays readable", "Caf\xc3\xa9 \xe2\x9c\x93 \xe6\x97\xa5", "Caf\xc3\xa9 \xe2\x9c\x93 \xe6\x97\xa5"},
        {"a C1 control in UTF-8 (CSI)", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        {"a no-break space is no control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"single bytes above 0x7f are kept", "\x9b\xff\xc2", "\x9b\xff\xc2"},
        {"backslashes are kept", "C:\\dir\\file\\", "C:\\dir\\file\\"},
        {"a backslash that would read as an escape", "\\x1b", "\\x5cx1b"},
        {"a listing keeps its line breaks and tabs", "a\n\tb\r\n\x1b" "c", "a\n\tb\\x0d\n\\x1bc",
         LineBreaks::Keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = printableText(c.text, c.lineBreaks);
        EXPECT_EQ(shown, c.shown);
        // The round trip checks the expected texts too: a row whose shown text lost or merged
        // bytes could not decode to its input.
        EXPECT_EQ(decode(shown), c.text);
    }
}

TEST(PrintableText, AnyBytesReadBackAndShowNoControl)
{
    // The seed is fixed and the numbers are reduced with %, not with a library distribution whose
    // results may differ between implementations, so a failing round comes back on the next run.
    std::mt19937 random(7);
    // Mostly the bytes that matter: controls, backslash, x, C2 and C1 continuation bytes.
    const std::string alphabet = std::string("\x1b\x07\r\n\t\x7f\\x\xc2\x9b\x80\x9f\xa0 a\xc3\xa9", 18) + '\0';
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is included. With so small an alphabet,
        // neighbours often form the pairs that matter, such as 0xc2 0x9b, or a backslash, x and
        // two a's, which reads as an escape.
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        for (LineBreaks lineBreaks : {LineBreaks::Escape, LineBreaks::Keep}) {
            const std::string shown = printableText(text, lineBreaks);
            ASSERT_EQ(decode(shown), text) << shown;
            ASSERT_EQ(rawControl(shown), "") << shown;
            // rawControl lets newlines and tabs pass, so the one-line mode needs this check of its
            // own.
            if (lineBreaks == LineBreaks::Escape) {
                ASSERT_EQ(shown.find_first_of("\n\t"), std::string::npos) << shown;
            }
        }
    }
}

// Each library's log lines that quote a file name or preset text.
class LogLines : public EngineTest {
protected:
    // What run wrote on standard output and standard error.
    static std::string logOf(const std::function<void()>& run)
    {
        // Both streams are given back only after run, so run has to return normally. The result
        // holds standard output first and then standard error, whatever order they were written
        // in.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        run();
        const std::string err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout() + err;
    }
};

TEST_F(LogLines, HoldNoRawControlByte)
{
    const TempDir dir("lumora-log");
    // A POSIX file name can hold any byte but '/' and NUL, so these controls can occur in a real
    // one.
    const std::string hostile = "x\a\x1b" "c\r\x7f";          // as a file name
    const std::string shownHostile = "x\\x07\\x1bc\\x0d\\x7f"; // as the log shows it
    BeatDetect beat(nullptr);
    PresetFolder folder;
    // The expected texts are built together with the table, before any run, so this URL has to be
    // known here.
    const std::string brokenUrl = folder.addBroken(hostile);

    struct Case {
        const char* what;
        // Each run captures the locals above by reference and builds its library objects itself,
        // so what their constructors and destructors print is captured too.
        std::function<void()> run;
        std::vector<std::string> shown; // escaped texts the log holds
    } cases[] = {
        {"the reader's early stop names the file and the key",
         [&] {
             const std::string path = dir.file(hostile + ".swrl", "[p]\nwavecode_0_r=0.5\n\x1b" "c=1\n").string();
             SwirlixPresetFactory factory(32, 24);
             factory.allocate(path, "p", "");
         },
         {shownHostile + ".swrl: reading stopped at line 3, at the statement \"\\x1bc\""}},
        {"the expression parser quotes a function name",
         [&] {
             // The expected text has a newline right after the escaped ESC, so it also pins where
             // the quoted prefix ends: the f is not part of it.
             SwirlixPresetFactory factory(32, 24);
             factory.allocate(dir.file("f.swrl", "per_frame_1=zoom=\x1b" "f(1);\n").string(), "f", "");
         },
         {"token prefix is \\x1b\n"}},
        {"the texture manager names a texture",
         [&] {
             TextureManager textures(dir.path().string(), 64, 64);
             textures.tryLoadingTexture("t\x1b" "c");
         },
         {"Failed to locate texture t\\x1bc\n"}},
        {"the translator names the file and the token, the failure lists the body",
         [&] {
             TextureManager textures(dir.path().string(), 64, 64);
             ShaderEngine engine;
             engine.setParams(64, 64, &beat, &textures);
             engine.reset();
             Shader shader;
             // The ESC starts an identifier. The same bytes must come out escaped twice, once in
             // the translator's message and once in the listing of the body.
             shader.programSource = "shader_body { ret = \x1b" "c; }";
             engine.compilePresetShader(PresentCompositeShader, shader, hostile + ".swrl");
         },
         {shownHostile + ".swrl(", "Undeclared identifier '\\x1bc'\n", "ret = \\x1bc;"}},
        {"the folder scan names the folder",
         [&] {
             // No folder of this name is made, which is what provokes the scan error.
             FileScanner scanner({(dir.path() / hostile).string()}, {".swrl"});
             scanner.scan([](std::string&, std::string&) {});
         },
         {shownHostile + "  scan error: "}},
        {"the compiled-preset factory names the library",
         [&] {
             NativePresetFactory factory;
             // The library does not exist, so loading fails. In the expected texts only the folder
             // goes through printableText: shownHostile is already escaped, and a second pass
             // would turn its "\x07" into "\x5cx07".
             factory.allocate((dir.path() / (hostile + ".so")).string(), "", "");
         },
         {"from url " + printableText(dir.path().string()) + "/" + shownHostile + ".so\n",
          "Cannot load library: " + printableText(dir.path().string()) + "/" + shownHostile + ".so"}},
        {"the engine names a preset it cannot switch to",
         [&] {
             Lumora::Settings settings = testSettings();
             settings.presetPath = folder.path();
             EngineProbe engine(settings, 0);
             engine.selectPreset(0);
         },
         {"Could not switch to current preset: " + printableText(brokenUrl) + "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = logOf(c.run);
        EXPECT_EQ(rawControl(log), "") << log;
        // An empty log would pass the check above; finding these texts proves that the messages
        // were really written.
        for (const std::string& shown : c.shown)
            EXPECT_NE(log.find(shown), std::string::npos) << shown << "\nin:\n" << log;
    }
}
