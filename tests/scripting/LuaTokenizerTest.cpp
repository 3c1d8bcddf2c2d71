/*
 * Checks the Lua tokenizer from the outside. The tokenise helper loads text into a JUCE
 * CodeDocument and calls LuaTokenizer::parseToken repeatedly through one iterator, so each call
 * starts where the last one stopped, and it records each token's type and trimmed text. Snippets
 * are compared against expected token lists, isKeyword is probed with words that differ by case or
 * length, and the default colour scheme is checked for its names and colours in order.
 */
#include "scripting/LuaTokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Token = std::pair<int, std::string>;

// Short aliases for the tokenizer's type constants keep each expected list on one line; they are
// plain ints so they compare directly with what parseToken returns.
enum : int
{
    Err = LuaTokenizer::tokenType_error,
    Com = LuaTokenizer::tokenType_comment,
    Key = LuaTokenizer::tokenType_keyword,
    Op = LuaTokenizer::tokenType_operator,
    Id = LuaTokenizer::tokenType_identifier,
    Int = LuaTokenizer::tokenType_integer,
    Flt = LuaTokenizer::tokenType_float,
    Str = LuaTokenizer::tokenType_string,
    Br = LuaTokenizer::tokenType_bracket,
    Pun = LuaTokenizer::tokenType_punctuation,
    Pre = LuaTokenizer::tokenType_preprocessor
};

// Every token of the text with its type and its text (trimmed of the white space before it).
std::vector<Token> tokenise(const juce::String& text)
{
    juce::CodeDocument document;
    document.replaceAllContent(text);
    juce::CodeDocument::Iterator source(document);
    std::vector<Token> tokens;
    while (!source.isEOF())
    {
        // Positions are taken before and after parseToken so the consumed text can be cut out;
        // that span may include leading white space, hence the trim below.
        juce::CodeDocument::Position start(document, source.getPosition());
        const int type = LuaTokenizer::parseToken(source);
        juce::CodeDocument::Position end(document, source.getPosition());
        const auto tokenText = document.getTextBetween(start, end).trim();
        // A result is dropped only when its text trims to nothing and its type is error; an empty
        // token of another type, or an error with text such as "$", is kept.
        if (tokenText.isNotEmpty() || type != Err)
            tokens.emplace_back(type, tokenText.toStdString());
    }
    return tokens;
}

// Each case pins one rule; for example, "x-1" expects the minus to join the number as "-1", while
// "x - 1" expects a separate operator, and "--[[" marks only its first line as comment, so the
// next line reads as ordinary tokens.
TEST(LuaTokenizerTest, SnippetsGiveTheirTokenKinds)
{
    const struct
    {
        const char* source;
        std::vector<Token> tokens;
    } cases[] = {
        {"local x = 10 -- set", {{Key, "local"}, {Id, "x"}, {Op, "="}, {Int, "10"}, {Com, "-- set"}}},
        {"x-1", {{Id, "x"}, {Int, "-1"}}},
        {"x - 1", {{Id, "x"}, {Op, "-"}, {Int, "1"}}},
        {"-.5 -2.5e3", {{Flt, "-.5"}, {Flt, "-2.5e3"}}},
        {"a->b", {{Id, "a"}, {Op, "-"}, {Op, ">"}, {Id, "b"}}},
        {"a -= b", {{Id, "a"}, {Op, "-="}, {Id, "b"}}},
        {"#list + 1\ny", {{Pre, "#list + 1"}, {Id, "y"}}},
        {"abcdefghijklmnopq function functions",
         {{Id, "abcdefghijklmnopq"}, {Key, "function"}, {Id, "functions"}}},
        {"if then elseif else end",
         {{Key, "if"}, {Key, "then"}, {Key, "elseif"}, {Key, "else"}, {Key, "end"}}},
        {"while do repeat until for in",
         {{Key, "while"}, {Key, "do"}, {Key, "repeat"}, {Key, "until"}, {Key, "for"}, {Key, "in"}}},
        {"return local nil true false",
         {{Key, "return"}, {Key, "local"}, {Key, "nil"}, {Key, "true"}, {Key, "false"}}},
        {"and or not break goto", {{Key, "and"}, {Key, "or"}, {Key, "not"}, {Key, "break"}, {Key, "goto"}}},
        {"End self print _x @at x1",
         {{Id, "End"}, {Id, "self"}, {Id, "print"}, {Id, "_x"}, {Id, "@at"}, {Id, "x1"}}},
        {"'it' \"say \\\"hi\\\"\" 'a\\'b'", {{Str, "'it'"}, {Str, "\"say \\\"hi\\\"\""}, {Str, "'a\\'b'"}}},
        {"'open", {{Str, "'open"}}},
        {"--[[ long\ncomment ]]", {{Com, "--[[ long"}, {Id, "comment"}, {Br, "]"}, {Br, "]"}}},
        {"[[text]]", {{Br, "["}, {Br, "["}, {Id, "text"}, {Br, "]"}, {Br, "]"}}},
        {"3 3.14 0x1F 1e10 .5 5. 017",
         {{Int, "3"}, {Flt, "3.14"}, {Int, "0x1F"}, {Flt, "1e10"}, {Flt, ".5"}, {Flt, "5."}, {Int, "017"}}},
        {"1x", {{Err, "1"}, {Id, "x"}}},
        {"a.b ..", {{Id, "a"}, {Pun, "."}, {Id, "b"}, {Pun, "."}, {Pun, "."}}},
        {"a;b,c:d", {{Id, "a"}, {Pun, ";"}, {Id, "b"}, {Pun, ","}, {Id, "c"}, {Pun, ":"}, {Id, "d"}}},
        {"{}()", {{Br, "{"}, {Br, "}"}, {Br, "("}, {Br, ")"}}},
        {"~= == <= << <<= >> ^ % * != !",
         {{Op, "~"},
          {Op, "="},
          {Op, "=="},
          {Op, "<="},
          {Op, "<<"},
          {Op, "<<="},
          {Op, ">>"},
          {Op, "^"},
          {Op, "%"},
          {Op, "*"},
          {Op, "!="},
          {Op, "!"}}},
        {"x++ x+=1 ?", {{Id, "x"}, {Op, "++"}, {Id, "x"}, {Op, "+="}, {Int, "1"}, {Op, "?"}}},
        {"/* block */ x // line\n/ /=",
         {{Com, "/* block */"}, {Id, "x"}, {Com, "// line"}, {Op, "/"}, {Op, "/="}}},
        {"$", {{Err, "$"}}},
    };

    // Streaming the source into the failure message names the snippet whose tokens differ.
    for (const auto& c : cases)
        EXPECT_EQ(tokenise(c.source), c.tokens) << c.source;
}

// isKeyword takes a pointer and a length, so the cases include a keyword prefix ("functio"), a
// single letter and a capitalised keyword, all expected to be rejected, next to exact matches.
TEST(LuaTokenizerTest, KeywordsAreMatchedByLengthAndCase)
{
    const struct
    {
        const char* word;
        bool keyword;
    } cases[] = {{"in", true},    {"In", false},    {"nil", true},      {"goto", true},
                 {"local", true}, {"repeat", true}, {"function", true}, {"functio", false},
                 {"i", false},    {"class", false}, {"then", true},     {"switch", false}};
    for (const auto& c : cases)
    {
        const juce::String word(c.word);
        EXPECT_EQ(LuaTokenizer::isKeyword(word.getCharPointer(), word.length()), c.keyword) << c.word;
    }
}

// Scheme entries are expected in the same order as the type constants aliased above, so entry i is
// named for type i.
TEST(LuaTokenizerTest, DefaultColourSchemeNamesElevenTypesInOrder)
{
    LuaTokenizer tokenizer;
    const auto scheme = tokenizer.getDefaultColourScheme();
    const std::vector<std::pair<std::string, juce::uint32>> expected = {
        {"Error", 0xffcc0000},       {"Comment", 0xff00aa00},          {"Keyword", 0xff0000cc},
        {"Operator", 0xff225500},    {"Identifier", 0xff000000},       {"Integer", 0xff880000},
        {"Float", 0xff885500},       {"String", 0xff94104d},           {"Bracket", 0xff000055},
        {"Punctuation", 0xff004400}, {"Preprocessor Text", 0xff660000}};
    // ASSERT ends the test on a size mismatch before the loop indexes both lists with the same i.
    ASSERT_EQ(scheme.types.size(), (int)expected.size());
    for (int i = 0; i < scheme.types.size(); ++i)
    {
        EXPECT_EQ(scheme.types[i].name.toStdString(), expected[(size_t)i].first);
        // The index is streamed so a colour mismatch shows which entry failed.
        EXPECT_EQ(scheme.types[i].colour.getARGB(), expected[(size_t)i].second) << i;
    }
}
} // namespace
