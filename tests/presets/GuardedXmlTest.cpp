/*
 * Feeds XML text to parseGuardedXml under different limits and checks that it is either parsed or
 * refused with a message. The table covers forbidden constructs, nesting depth and size; separate
 * tests cover character references and malformed text. textFromBytes, which turns raw bytes into a
 * string, is checked apart from parsing.
 */
#include "presets/GuardedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::presets {
namespace {

// Each level costs seven characters, three to open and four to close; depth 0 gives an empty
// string.
juce::String nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<e>";
    for (int i = 0; i < depth; ++i)
        s += "</e>";
    return juce::String(s);
}

TEST(GuardedXml, RefusesWhatTheParserCannotSurvive)
{
    // Some rows sit on either side of a limit: 16 levels pass and 17 fail; in headers, children
    // pass and a grandchild fails, whether written as one tag or two. The 20,000-level text is
    // 140,000 characters, so its own limits allow 1 << 20 and leave depth as the reason for
    // refusal. The first row has a slash inside quotes, which must not count as closing a tag.
    const struct {
        const char* name;
        juce::String text;
        XmlLimits limits;
        bool accepted;
    } cases[] = {
        {"plain", "<a x=\"1\"><b/><c y='&gt;/'/></a>", kSettingsXmlLimits, true},
        {"declaration", "<?xml version=\"1.0\"?><a/>", kSettingsXmlLimits, true},
        {"entity loop", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", kSettingsXmlLimits, false},
        {"comment", "<a><!-- x --></a>", kSettingsXmlLimits, false},
        {"declaration inside the root", "<a><b><?xml version=\"1.0\"?>x</b></a>", kSettingsXmlLimits, false},
        {"instruction after the root", "<a/><?x y?>", kSettingsXmlLimits, false},
        {"instruction inside a tag", "<a><b c=\"1\" d\x01<?x?>y/></a>", kSettingsXmlLimits, false},
        {"16 levels", nested(16), kSettingsXmlLimits, true},
        {"17 levels", nested(17), kSettingsXmlLimits, false},
        {"20,000 levels", nested(20000), {1 << 20, 16}, false},
        {"header: root and children", "<R><PresetId ids=\"a\"/><P k=\"v\"></P></R>", kPresetHeaderXmlLimits, true},
        {"header: a grandchild", "<R><P><Q/></P></R>", kPresetHeaderXmlLimits, false},
        {"header: an empty grandchild", "<R><P><Q></Q></P></R>", kPresetHeaderXmlLimits, false},
        {"over the size cap", "<a>" + juce::String::repeatedString("x", 70000) + "</a>", kPresetHeaderXmlLimits, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::String error;
        const auto root = parseGuardedXml(c.text, c.limits, error);
        EXPECT_EQ(root != nullptr, c.accepted) << error;
        // The message must be empty exactly when a tree comes back.
        EXPECT_EQ(error.isEmpty(), c.accepted);
    }
}

TEST(GuardedXml, DecodesCharacterReferences)
{
    juce::String error;
    const auto root = parseGuardedXml("<a v=\"x&#233;&amp;&#10;\"/>", kPresetHeaderXmlLimits, error);
    ASSERT_NE(root, nullptr) << error;
    // The references turn into U+00E9, an ampersand and a newline, and the newline is not folded
    // into a space.
    EXPECT_EQ(root->getStringAttribute("v"), juce::String(juce::CharPointer_UTF8("x\xc3\xa9&\n")));
}

// Outside bytes become text without ever holding invalid UTF-8: valid UTF-8
// decodes, anything else reads one character per byte; a zero byte ends it.
TEST(GuardedXml, TextFromBytes)
{
    // 0xF0 0x9F opens a four-byte sequence that '>' cannot continue, so all five bytes become one
    // character each; the final 0 ends the UTF-32 text.
    const juce::juce_wchar perByte[] = {'<', 'a', 0xF0, 0x9F, '>', 0};
    const struct {
        const char* name;
        std::string bytes;
        juce::String text;
    } cases[] = {
        {"ASCII", "<a/>", "<a/>"},
        {"UTF-8", "x\xc3\xa9", juce::String(juce::CharPointer_UTF8("x\xc3\xa9"))},
        {"a cut sequence", "<a\xF0\x9F>", juce::String(juce::CharPointer_UTF32(perByte))},
        {"ends at a zero byte", std::string("ab\0cd", 5), "ab"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::String text = textFromBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text, c.text);
        // Converting must not overrun (the sanitizer builds watch this).
        EXPECT_EQ(text.toUTF32().length(), static_cast<size_t>(c.text.length()));
    }
}

TEST(GuardedXml, ReportsAParseError)
{
    juce::String error;
    EXPECT_EQ(parseGuardedXml("<a><b></a>", kSettingsXmlLimits, error), nullptr);
    EXPECT_TRUE(error.isNotEmpty());
    // Empty text has no root element, so it counts as an error rather than an empty document.
    EXPECT_EQ(parseGuardedXml("", kSettingsXmlLimits, error), nullptr);
    EXPECT_TRUE(error.isNotEmpty());
}

} // namespace
} // namespace vk::presets
