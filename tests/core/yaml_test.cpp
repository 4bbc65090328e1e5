/*
 * Tests the YAML writer and reader on Json values. The writer emits block style with sorted keys
 * and quotes any text a reader would take for another type. The reader resolves plain scalars by
 * YAML 1.1 rules and applies anchors, aliases and merge keys. It refuses deep nesting, runaway
 * alias expansion and bytes that are not UTF-8. The round-trip tests feed the writer's output back
 * to the reader, so both sides must agree on which text needs quotes. yaml_error turns a parse
 * failure into its message so the text can be compared exactly.
 */
#include "core/yaml.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Block style, keys sorted at every level, sequences level with their key, ambiguous text quoted.
TEST(Yaml, EmitterGolden) {
  Json plan = Json::object();
  plan["zelkorae"] =
      Json::array({Json{{"name", "orders"},
                        {"tables", Json::array({"order", "line"})},
                        {"confidence", 0.85},
                        {"deps", Json::array()}},
                   Json{{"name", "billing"}, {"meta", Json{{"b", 1}, {"a", Json::object()}}}}});
  plan["created_at"] = "2024-01-01T10:00:00";
  plan["metadata"] = Json{{"target_services", 5}, {"max_coupling", 0.3}, {"enabled", true}};
  plan["validation_results"] = nullptr;
  plan["pattern"] = "strangler fig";
  // Nested sequences start on the parent's dash line, giving '- - 1' with the next item indented
  // by two spaces.
  plan["matrix"] = Json::array({Json::array({1, 2}), Json::array({"yes"})});
  plan["note"] = "it's: here";
  // Non-ASCII text is written double-quoted with escapes, and the newline inside it is escaped
  // too.
  plan["caf\xc3\xa9"] = "line1\nline2 \xf0\x9f\x98\x80";
  // Keys come out sorted whatever order they were added in. 'yes' and the timestamp text are
  // quoted so they read back as strings, and the apostrophe in it's is doubled inside single
  // quotes.
  EXPECT_EQ(to_yaml(plan),
            "\"caf\\xE9\": \"line1\\nline2 \\U0001F600\"\n"
            "created_at: '2024-01-01T10:00:00'\n"
            "matrix:\n"
            "- - 1\n"
            "  - 2\n"
            "- - 'yes'\n"
            "metadata:\n"
            "  enabled: true\n"
            "  max_coupling: 0.3\n"
            "  target_services: 5\n"
            "note: 'it''s: here'\n"
            "pattern: strangler fig\n"
            "validation_results: null\n"
            "zelkorae:\n"
            "- confidence: 0.85\n"
            "  deps: []\n"
            "  name: orders\n"
            "  tables:\n"
            "  - order\n"
            "  - line\n"
            "- meta:\n"
            "    a: {}\n"
            "    b: 1\n"
            "  name: billing\n");
  // Empty containers at the top level are written in flow form.
  EXPECT_EQ(to_yaml(Json::object()), "{}\n");
  EXPECT_EQ(to_yaml(Json::array()), "[]\n");
}

TEST(Yaml, NonAsciiKeysAndValuesAreEscaped) {
  const Json doc = {{"caf\xc3\xa9", "\xc3\xa9"}};
  EXPECT_EQ(to_yaml(doc), "\"caf\\xE9\": \"\\xE9\"\n");
}

TEST(Yaml, RoundTripsTrickyValues) {
  const std::vector<Json> values = {"yes",
                                    "No",
                                    "ON",
                                    "off",
                                    "y",
                                    "n",
                                    "true",
                                    "False",
                                    "null",
                                    "~",
                                    "Null",
                                    "",
                                    " x",
                                    "x ",
                                    "#x",
                                    "a #b",
                                    "a: b",
                                    "a:",
                                    "key:value",
                                    "-",
                                    "- item",
                                    "---",
                                    "...",
                                    "?",
                                    "@at",
                                    "`tick`",
                                    "%pct",
                                    "!tag",
                                    "&anchor",
                                    "*alias",
                                    "|",
                                    ">",
                                    "'",
                                    "\"",
                                    "[x]",
                                    "{x}",
                                    ",",
                                    "it's",
                                    "0123",
                                    "0x1F",
                                    "0o17",
                                    "0b101",
                                    "1_000",
                                    "1e3",
                                    "1.5",
                                    ".5",
                                    "1.",
                                    "+1",
                                    "-1",
                                    ".inf",
                                    "-.Inf",
                                    ".nan",
                                    "1:30",
                                    "190:20:30.15",
                                    "2024-01-01",
                                    "2024-01-01T10:00:00",
                                    "2024-01-01 10:00:00.5 +02:00",
                                    "<<",
                                    "=",
                                    "caf\xc3\xa9",
                                    "tab\there",
                                    "line1\nline2",
                                    "trailing\n",
                                    "\x01\x7f",
                                    "back\\slash \"dq\"",
                                    "\xf0\x9f\x98\x80",
                                    "plain text",
                                    "a#b",
                                    "snake_case",
                                    "http://x.y/z?a=b",
                                    "C:\\path",
                                    0.6500000000000001,
                                    1.0,
                                    0.1,
                                    1e16,
                                    -2.5e-7,
                                    0,
                                    -7,
                                    123456789012345LL,
                                    18446744073709551615ULL,
                                    true,
                                    false,
                                    nullptr,
                                    Json::array(),
                                    Json::object()};
  for (const Json& value : values) {
    SCOPED_TRACE(to_line(value));
    // Each value is tried both as a mapping value and as a sequence item.
    const Json doc = {{"k", value}, {"list", Json::array({value})}};
    const std::string text = to_yaml(doc);
    SCOPED_TRACE(text);
    const Json back = parse_yaml(text);
    EXPECT_EQ(back, doc);
    if (value.is_string()) {  // also as a key
      const Json keyed = {{value.get<std::string>(), 1}};
      EXPECT_EQ(parse_yaml(to_yaml(keyed)), keyed);
    }
  }
  // Checked apart from the loop because NaN never compares equal, even to itself.
  const Json specials = parse_yaml(to_yaml(Json::array({INFINITY, -INFINITY, NAN})));
  EXPECT_EQ(specials[0].get<double>(), INFINITY);
  EXPECT_EQ(specials[1].get<double>(), -INFINITY);
  EXPECT_TRUE(std::isnan(specials[2].get<double>()));
}

// Unquoted scalars resolve as YAML 1.1 does; quoted and block scalars stay text.
TEST(Yaml, LoaderResolvesPlainScalars) {
  const Json doc = parse_yaml(R"(
bools: [yes, No, on, OFF, y]
nulls: [~, null, , 'null']
ints: [0123, 0x1F, 0b11, 1_000, -42, 1:30, "12"]
long_base60: [55555555555555555555555555555:22, -1:0:0]
floats: [1.5, .5, 1e3, 1.0e+3, .inf, -.INF]
times: [2024-01-01, 2024-01-01T10:00:00Z, 2024-1-2 3:04:05.120, '2024-01-01']
block: |
  two
  lines
tagged: !!str 12
base: &base {a: 1, b: 2}
merged:
  <<: *base
  b: 3
dup: first
dup: last
)");
  // Plain yes, No, on and OFF become booleans, but a lone y stays text.
  EXPECT_EQ(doc["bools"], Json::parse(R"([true, false, true, false, "y"])"));
  // An empty flow entry is null; quotes keep 'null' as text.
  EXPECT_EQ(doc["nulls"], Json::parse(R"([null, null, null, "null"])"));
  // A leading zero means octal: 0123 = 1*64 + 2*8 + 3 = 83. Colon form is base 60: 1:30 = 60 + 30
  // = 90. Underscores are dropped, and a quoted 12 stays text.
  EXPECT_EQ(doc["ints"], Json::parse(R"([83, 31, 3, 1000, -42, 90, "12"])"));
  // A base-60 value past 64 bits keeps its size as a float, like other integers that long.
  ASSERT_TRUE(doc["long_base60"][0].is_number_float());
  EXPECT_DOUBLE_EQ(doc["long_base60"][0].get<double>(), 55555555555555555555555555555.0 * 60 + 22);
  // -1:0:0 is -(1*3600 + 0*60 + 0) = -3600.
  EXPECT_EQ(doc["long_base60"][1], -3600);
  EXPECT_EQ(doc["floats"][0], 1.5);
  EXPECT_EQ(doc["floats"][1], 0.5);
  // Without a dot, 1e3 does not resolve as a float and stays text, while 1.0e+3 does.
  EXPECT_EQ(doc["floats"][2], "1e3");
  EXPECT_EQ(doc["floats"][3], 1000.0);
  EXPECT_EQ(doc["floats"][4].get<double>(), INFINITY);
  EXPECT_EQ(doc["floats"][5].get<double>(), -INFINITY);
  // Timestamps come back as normalised text: a Z suffix becomes +00:00, one-digit fields are
  // zero-padded and the fraction is widened to six digits. A bare date and a quoted one stay as
  // written.
  EXPECT_EQ(
      doc["times"],
      Json::parse(
          R"(["2024-01-01", "2024-01-01 10:00:00+00:00", "2024-01-02 03:04:05.120000", "2024-01-01"])"));
  EXPECT_EQ(doc["block"], "two\nlines\n");
  EXPECT_EQ(doc["tagged"], "12");
  // Keys written beside a merge override the merged ones, so b is 3 and a comes from the anchor.
  EXPECT_EQ(doc["merged"], Json::parse(R"({"b": 3, "a": 1})"));
  // A repeated key keeps its last value.
  EXPECT_EQ(doc["dup"], "last");
  // Empty input is a null document.
  EXPECT_EQ(parse_yaml(""), nullptr);
}

// Plain scalars tens of thousands of characters long resolve and are written without the
// resolver's patterns running out of stack.
TEST(Yaml, VeryLongPlainScalarsReadAndWrite) {
  const std::string letters(50000, 'a');
  // A one followed by 49,999 zeros is far past 64 bits, so it resolves as a float and overflows to
  // infinity.
  const std::string digits = "1" + std::string(49999, '0');
  const std::string dated = "2024-01-01 " + std::string(50000, '1');
  const Json doc = parse_yaml("text: " + letters + "\nnumber: " + digits + "\ndated: " + dated + "\n");
  EXPECT_EQ(doc["text"], letters);
  EXPECT_EQ(doc["number"].get<double>(), INFINITY);  // past 64 bits: a float, here past its range
  // Text that starts with a date but goes on does not resolve as a timestamp and stays plain.
  EXPECT_EQ(doc["dated"], dated);
  const Json value = {{"letters", letters}, {"digits", digits}};
  const std::string text = to_yaml(value);
  // The digits are quoted because, plain, they would read back as a number; the letters need no
  // quotes.
  EXPECT_EQ(text, "digits: '" + digits + "'\nletters: " + letters + "\n");
  const Json back = parse_yaml(text);
  EXPECT_EQ(back["letters"], letters);
  EXPECT_EQ(back["digits"], digits);
}

TEST(Yaml, ErrorsNameTheSource) {
  try {
    parse_yaml("a: [1,\nb: c", "plan.yaml");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::parse);
    EXPECT_EQ(std::string(e.what()),
              "'plan.yaml': invalid YAML: end of sequence flow not found (line 2, column 1)");
  }
  // An anchor whose own content refers back to it is refused.
  EXPECT_THROW(parse_yaml("&a [*a, *a]"), Error);
  testing::TempDir dir;
  const Json doc = {{"b", 1}, {"a", "x"}};
  // The missing folder d is created, and keys are written sorted.
  write_yaml_file(dir / "d/plan.yaml", doc);
  EXPECT_EQ(testing::read_text(dir / "d/plan.yaml"), "a: x\nb: 1\n");
  EXPECT_EQ(read_yaml_file(dir / "d/plan.yaml"), (Json{{"a", "x"}, {"b", 1}}));
  EXPECT_THROW(read_yaml_file(dir / "none.yaml"), NotFoundError);
}

// Returns the parse error's message, or "no error" so a failed comparison shows that nothing was
// thrown.
std::string yaml_error(const std::string& text) {
  try {
    parse_yaml(text, "in.yaml");
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::parse);
    return e.what();
  }
  return "no error";
}

TEST(Yaml, NestingPastTheLimitIsRefused) {
  // The parser's own recursion guard may stop block forms a little earlier, with the same words.
  std::string block;  // "- - - ... x", one sequence per "- "
  for (int i = 0; i < 256; ++i) block += "- ";
  // 256 levels of '- ' each hold one nested sequence; as JSON that is 256 '[' and 256 ']' around
  // the three characters of "x", 515 in all.
  EXPECT_EQ(parse_yaml(block + "x").dump().size(), 256u * 2 + 3);
  // max_nesting levels of flow brackets are accepted. Each text in the loop below goes deeper: one
  // more bracket, unclosed brackets, three stacked block nestings, or 100000 unclosed mappings.
  const std::string flow = std::string(max_nesting, '[') + std::string(max_nesting, ']');
  EXPECT_NO_THROW(parse_yaml(flow));
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{a: ";
  for (const std::string& text : {"[" + flow + "]", std::string(200000, '['), block + block + block, objects})
    EXPECT_EQ(yaml_error(text), "'in.yaml': nesting deeper than 256") << text.substr(0, 20);
}

// Nine levels of ten aliases each stand for 10^9 nodes in under a kilobyte.
TEST(Yaml, AliasExpansionIsBounded) {
  std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Level a holds ten strings, and each later level holds ten aliases to the level before, so
  // level i, the ninth, stands for 10^9 items.
  for (char level = 'b'; level <= 'i'; ++level) {
    const std::string prev(1, static_cast<char>(level - 1));
    laughs += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) laughs += (i ? ", *" : "*") + prev;
    laughs += "]\n";
  }
  EXPECT_LT(laughs.size(), 1024u);
  // Refused once expansion passes 100000 nodes, long before the full count is built.
  EXPECT_EQ(yaml_error(laughs), "'in.yaml': aliases expand past 100000 nodes");
  // Ordinary sharing stays well inside the bound, merges included.
  const Json shared = parse_yaml("base: &b {x: 1, y: [1, 2]}\none: *b\ntwo:\n  <<: *b\n  y: 3\n");
  EXPECT_EQ(shared["one"], shared["base"]);
  EXPECT_EQ(shared["two"], Json::parse(R"({"y": 3, "x": 1})"));
}

TEST(Yaml, BytesThatAreNotUtf8AreRefused) {
  // Line numbers count from 1; the bad byte sits on the third line.
  EXPECT_EQ(yaml_error("a: 1\nb: 2\nc: caf\xe9\n"), "'in.yaml': not valid UTF-8 at line 3");
  const std::string utf16_with_byte_order_mark{'\xff', '\xfe', 'a', '\0', ':', '\0'};
  // A UTF-16 byte order mark is refused as bad UTF-8, not read as another encoding.
  EXPECT_EQ(yaml_error(utf16_with_byte_order_mark), "'in.yaml': not valid UTF-8 at line 1");
  EXPECT_EQ(yaml_error("a: \xed\xa0\x80\n"), "'in.yaml': not valid UTF-8 at line 1");  // a surrogate
  // The length 13 keeps the zero byte inside the quoted value; quotes do not make a control
  // character acceptable.
  EXPECT_EQ(yaml_error(std::string("a: 1\nb: \"3\0\x01\"\n", 13)), "'in.yaml': control character at line 2");
  // An escape byte is refused as a control character.
  EXPECT_EQ(yaml_error("a: \x1b[31mred\n"), "'in.yaml': control character at line 1");
  // Valid multi-byte sequences pass through untouched.
  EXPECT_EQ(parse_yaml("a: \xef\xbf\xbd \xc3\xa9\n")["a"], "\xef\xbf\xbd \xc3\xa9");
}

// Implicit keys end at 1024 characters in YAML readers; the writer must not produce longer ones.
TEST(Yaml, LongKeysReadBack) {
  // Lengths straddle 1024, so plain, quoted and escaped keys are each tried just under, at and
  // over the limit; the quoted key is five characters longer than its length.
  for (const std::size_t length : {1000u, 1022u, 1023u, 1024u, 1025u, 5000u}) {
    const std::string plain(length, 'k');
    const std::string quoted = "it's " + std::string(length, 'q');
    const std::string escaped = "\xc3\xa9" + std::string(length, 'e');
    const Json doc = {{plain, "v"},
                      {quoted, Json{{"inner", 1}, {plain, Json::array({1, Json{{"x", 2}}})}}},
                      {escaped, Json::array({"a", Json::array({"b"})})},
                      {"short", Json{{plain, Json::object()}}}};
    // Compared without member order: the document sorts its keys.
    EXPECT_EQ(nlohmann::json::parse(parse_yaml(to_yaml(doc)).dump()), nlohmann::json::parse(doc.dump()))
        << length;
  }
}

}  // namespace
}  // namespace orvane
