/*
 * Checks how UpdateDocument turns downloaded bytes into a kind, a version and two download
 * addresses, and that StrictJsonParser accepts only complete strict JSON. As the cases show, read
 * treats text that is no complete JSON as legacy text, which needs exactly three fields split on
 * ';', each trimmed. For a JSON document it takes the first products entry whose name matches with
 * ASCII-only case folding. decode strips a UTF-8 or UTF-16 little-endian byte-order mark, and it
 * reads bytes that are no UTF-8 as one character per byte.
 */
#include "app/update/UpdateDocument.h"
#include "app/update/StrictJsonParser.h"

#include <gtest/gtest.h>

namespace
{
using Kind = UpdateDocument::Kind;

struct DocumentCase
{
    const char* name;
    juce::String text;
    Kind kind;
    const char* version;
    const char* windowsUrl;
    const char* macUrl;
};

// depth opening brackets followed by as many closing ones: nested(2) is "[[]]", arrays nested
// depth levels deep.
juce::String nested(int depth)
{
    return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
}

TEST(UpdateDocument, readsTheProductsEntryOrTheLegacyFields)
{
    // Each case gives the expected kind and three strings; the unreadable and noProductEntry cases
    // expect all three empty.
    const DocumentCase cases[] = {
        {"legacy", "1.0.1;a;b", Kind::productEntry, "1.0.1", "a", "b"},
        {"legacy trimmed", " 1.0.1 ;\thttp://w ;\nhttp://m \n", Kind::productEntry, "1.0.1", "http://w",
         "http://m"},
        {"quoted separator", "1.0.1;\"a;b\";c", Kind::productEntry, "1.0.1", "\"a;b\"", "c"},
        {"empty legacy fields", ";;", Kind::productEntry, "", "", ""},
        {"two fields", "1.0.1;a", Kind::unreadable, "", "", ""},
        {"four fields", "1.0.1;a;b;c", Kind::unreadable, "", "", ""},
        {"first matching entry, any letter case",
         R"({"products":[{"name":"other","version":"9.9.9"},)"
         R"({"name":"TONVERRA","version":"2.0.0","download-win":"w","download-mac":"m"},)"
         R"({"name":"Tonverra","version":"3.0.0"}]})",
         Kind::productEntry, "2.0.0", "w", "m"},
        {"entries that are no objects or have no string name are passed over",
         R"({"products":[1,"Tonverra",{"name":7},{"name":"tonverra","version":"1.2.3"}]})",
         Kind::productEntry, "1.2.3", "", ""},
        {"missing and non-string members read as text",
         R"({"products":[{"name":"Tonverra","version":2,"download-win":true}]})", Kind::productEntry, "2",
         "1", ""},
        {"no products", R"({"product":[{"name":"Tonverra"}]})", Kind::noProductEntry, "", "", ""},
        {"products not an array", R"({"products":{"name":"Tonverra"}})", Kind::noProductEntry, "", "", ""},
        {"no entry of that name", R"({"products":[{"name":"Tonverra Pro"}]})", Kind::noProductEntry, "", "",
         ""},
        {"an array document", R"([{"products":[]}])", Kind::noProductEntry, "", "", ""},
        {"white space before JSON", " \r\n\t{\"products\":[]}  \n", Kind::noProductEntry, "", "", ""},
        // Not complete JSON: read as legacy text, which then has no three fields.
        {"JSON with trailing text", R"({"products":[]} x)", Kind::unreadable, "", "", ""},
        {"JSON cut short", R"({"products":[{"name":"Tonverra")", Kind::unreadable, "", "", ""},
        {"deeper than the parser goes", nested(StrictJsonParser::maxDepth + 1), Kind::unreadable, "", "", ""},
        {"broken JSON whose text has three fields", R"({"a":1;2;3})", Kind::productEntry, "{\"a\":1", "2",
         "3}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto document = UpdateDocument::read(c.text, "Tonverra");
        EXPECT_EQ(document.kind, c.kind);
        EXPECT_EQ(document.version, c.version);
        EXPECT_EQ(document.windowsUrl, c.windowsUrl);
        EXPECT_EQ(document.macUrl, c.macUrl);
    }
}

TEST(UpdateDocument, namesCompareIgnoringTheCaseOfAsciiLettersOnly)
{
    // U+017F (long s) upper-cases to "S" under full Unicode rules; it must not match.
    const juce::String text =
        juce::CharPointer_UTF8("{\"products\":[{\"name\":\"\xc5\xbfkelvane\",\"version\":\"1.0.0\"}]}");
    // With full Unicode case folding, U+017F would match 'S' and the entry would be found; the
    // same name with a plain S matches whatever the case of each letter.
    EXPECT_EQ(UpdateDocument::read(text, "Skelvane").kind, Kind::noProductEntry);
    EXPECT_EQ(UpdateDocument::read(text.replace("\xc5\xbf", "S"), "skelVANE").kind, Kind::productEntry);
}

TEST(StrictJsonParser, acceptsOnlyCompleteStrictJson)
{
    const char* rejected[] = {
        "",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{'a':1}",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[-]",
        "[- 1]",
        "[+1]",
        "[\"a\nb\"]",
        "[\"\\x\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\"]",
        "[\"\\u0000\"]",
        "{\"\":1}",
        "[tru]",
        "[nul]",
        "[1] [2]",
        "{\"a\" 1}",
        "[\"unterminated]",
        "123",
        "\"text\"",
        "null",
    };
    for (const auto* text : rejected)
    {
        juce::var value;
        // Among the rejected texts are trailing commas, single quotes, a leading zero, lone
        // surrogates, an escaped NUL, an empty key and a scalar at the top level.
        EXPECT_FALSE(StrictJsonParser::parse(juce::String::fromUTF8(text), value)) << text;
    }

    juce::var value;
    // An accepted document that uses every escape, a surrogate pair and numbers of each form.
    ASSERT_TRUE(StrictJsonParser::parse(
        R"({"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83c\udfb8","n":[0,-12,3.5e2,12345678901234567890,9000000000],"k":[true,false,null]})",
        value));
    EXPECT_EQ(value["s"].toString(),
              juce::String(juce::CharPointer_UTF8("a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x8e\xb8")));
    const auto& n = *value["n"].getArray();
    EXPECT_TRUE(n[0].isInt());
    EXPECT_EQ((int)n[1], -12);
    EXPECT_DOUBLE_EQ((double)n[2], 350.0);
    EXPECT_TRUE(n[3].isDouble()); // too long for a whole number
    // 9000000000 is past 32 bits but fits an int64, so it keeps its exact value.
    EXPECT_EQ((juce::int64)n[4], 9000000000LL);
    EXPECT_TRUE(value["k"][2].isVoid());

    // Exactly maxDepth levels still parse; one level more is unreadable, as the read case above
    // shows.
    EXPECT_TRUE(StrictJsonParser::parse(nested(StrictJsonParser::maxDepth), value));
}

TEST(UpdateDocument, aHostileDocumentIsRefusedWithoutExhaustingTheStack)
{
    // A megabyte of brackets would overflow a recursive parser without a depth limit.
    const auto deep = juce::String::repeatedString("[", 1 << 20);
    // 2^20 opening brackets and no closing one must be refused as unreadable.
    EXPECT_EQ(UpdateDocument::read(deep, "Tonverra").kind, Kind::unreadable);
}

TEST(UpdateDocument, decodesUtf8AndUtf16WithByteOrderMark)
{
    const char utf8[] = "\xef\xbb\xbf"
                        "1.0.1;a;b";
    EXPECT_EQ(UpdateDocument::decode(utf8, sizeof(utf8) - 1), "1.0.1;a;b");
    // FF FE is the little-endian UTF-16 mark, after which each character takes two bytes, low byte
    // first, so these eight bytes decode to "1.2".
    const unsigned char utf16[] = {0xff, 0xfe, '1', 0, '.', 0, '2', 0};
    EXPECT_EQ(UpdateDocument::decode(utf16, sizeof(utf16)), "1.2");

    // A lone byte-order mark, and bytes that are no UTF-8 (an overlong form, a cut-off sequence),
    // which are read one character per byte.
    EXPECT_EQ(UpdateDocument::decode("\xef\xbb\xbf", 3), "");
    const char notUtf8[] = "1.0.1;\xc1\x94;\xe9";
    const auto latin1 = UpdateDocument::decode(notUtf8, sizeof(notUtf8) - 1);
    // Ten bytes give ten characters: "1.0.1;" takes indices 0 to 5, then C1, 94, ';' and E9
    // follow, with C1 at index 6.
    EXPECT_EQ(latin1.length(), 10);
    EXPECT_EQ(latin1[6], (juce::juce_wchar)0xc1);
    // The text still has three fields split by ';', so the legacy reading finds an entry.
    EXPECT_EQ(UpdateDocument::read(latin1, "Tonverra").kind, Kind::productEntry);
}
} // namespace
