#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "core/excerpt.h"
#include "core/json_error.h"
#include "core/json_writer.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

Json fixture() {
  Json v = Json::object();
  v["name"] = "caf\xc3\xa9";
  v["emoji"] = "\xf0\x9f\x98\x80";
  v["count"] = 3;
  v["ratio"] = 1.0;
  v["pi"] = 0.1;
  v["big"] = 1e16;
  v["items"] = Json::array({1, "two", nullptr, true});
  v["empty_list"] = Json::array();
  v["empty_map"] = Json::object();
  v["nested"]["a"]["b"] = Json::array({Json{{"c", false}}});
  v["ctrl"] = "tab\t\"q\"\\ \x01/";
  return v;
}

// The document form is pinned byte for byte: other tools' goldens depend on it.
TEST(Json, DocumentFormIsExact) {
  EXPECT_EQ(to_document(fixture()),
            R"({
  "name": "caf\u00e9",
  "emoji": "\ud83d\ude00",
  "count": 3,
  "ratio": 1.0,
  "pi": 0.1,
  "big": 1e+16,
  "items": [
    1,
    "two",
    null,
    true
  ],
  "empty_list": [],
  "empty_map": {},
  "nested": {
    "a": {
      "b": [
        {
          "c": false
        }
      ]
    }
  },
  "ctrl": "tab\t\"q\"\\ \u0001/"
})");
}

TEST(Json, LineFormIsExact) {
  EXPECT_EQ(to_line(fixture()),
            R"({"name": "caf\u00e9", "emoji": "\ud83d\ude00", "count": 3, "ratio": 1.0, "pi": 0.1, )"
            R"("big": 1e+16, "items": [1, "two", null, true], "empty_list": [], "empty_map": {}, )"
            R"("nested": {"a": {"b": [{"c": false}]}}, "ctrl": "tab\t\"q\"\\ \u0001/"})");
}

TEST(Json, DocumentReadsBackUnchanged) {
  const Json v = fixture();
  EXPECT_EQ(parse_json(to_document(v)), v);
  EXPECT_EQ(parse_json(to_line(v)), v);
  EXPECT_EQ(parse_json(to_document(0.6500000000000001)).get<double>(), 0.6500000000000001);
}

TEST(Json, OddValuesDoNotThrow) {
  EXPECT_EQ(to_line(Json("a\xff"
                         "b\xc3")),
            R"("a\ufffdb\ufffd")");
  EXPECT_EQ(to_line(Json::array({std::nan(""), INFINITY})), "[null, null]");
  EXPECT_EQ(to_document(Json::array()), "[]");
  EXPECT_EQ(to_document(Json{{"a", 1}}, 4), "{\n    \"a\": 1\n}");
}

TEST(Json, ParseErrorsNameTheSourceAndPosition) {
  try {
    parse_json("{\n  \"a\": ,\n}", "plan.json");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::parse);
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("'plan.json': invalid JSON: ", 0), 0u) << message;
    EXPECT_NE(message.find("(line 2, column 8)"), std::string::npos) << message;
  }
  try {
    parse_json("[1e400]", "big.json");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "'big.json': invalid JSON: number overflow parsing '1e400'");
  }
  EXPECT_TRUE(parse_json_or_discarded("[1e400]").is_discarded());
}

std::string json_error(const std::string& text) {
  try {
    parse_json(text, "scan.json");
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::parse);
    return e.what();
  }
  return "no error";
}

// A file cut off inside a long string: the message is short, names the place and quotes only
// a masked, escaped excerpt of what precedes it (the string here ends in a planted password).
TEST(Json, TruncatedLongStringGivesAShortMaskedError) {
  const std::string text = R"({"resources": [{"user_data": "#!/bin/sh\n)" + std::string(40000, 'x') +
                           "\\nexport DB_PASSWORD=hunter2-s3cret\\nrun \x1b[2J";
  EXPECT_EQ(
      json_error(text),
      "'scan.json': invalid JSON: syntax error while parsing value - invalid string: control character "
      "U+001B (ESC) must be escaped to \\u001B near '...export DB_PASSWORD=**** \\x1b' (line 1, column " +
          std::to_string(text.size() - 3) + ")");  // the parser stops at the ESC
  const std::string cut = R"({"user_data": ")" + std::string(40000, 'x');
  EXPECT_EQ(
      json_error(cut),
      "'scan.json': invalid JSON: syntax error while parsing value - invalid string: missing closing quote "
      "near '..." +
          std::string(40, 'x') + "' (line 1, column 40015)");
  EXPECT_EQ(json_error("[1e" + std::string(40000, '9') + "]"),
            "'scan.json': invalid JSON: number overflow parsing '1e" + std::string(38, '9') + "...'");
}

TEST(Json, SecretsAreMaskedInExcerpts) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"DB_PASSWORD=hunter2 next", "DB_PASSWORD=**** next"},
      {R"("api_key": "abc123", "name": "web")", R"("api_key": "****", "name": "web")"},
      {"token: t0ps3cret", "token: ****"},
      {"postgres://app:hunter2@db.example.com/shop", "postgres://app:****@db.example.com/shop"},
      {"id AKIAIOSFODNN7EXAMPLE wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "id **** ****"},
      {"name: my-application-service-web-01", "name: my-application-service-web-01"},
      {"ratio 1234567890123456789012345", "ratio 1234567890123456789012345"},
      {"vpc subnet-0123456789abcdef0", "vpc subnet-0123456789abcdef0"},
      {"gh ghp_16C7e42F292c6912E7710c838347Ae178B4a.", "gh ****."},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.text), c.shown) << c.text;
  // The name of a value cut off at the excerpt's start still masks it.
  const std::string text = "SECRET_KEY=" + std::string(60, 'q');
  EXPECT_EQ(excerpt_before(text, text.size()), "..." + std::string("****"));
}

// Arrays of many objects and objects of many members read in linear time, with the same result
// as the plain parser, duplicate keys included.
TEST(Json, LargeContainersReadLikeThePlainParser) {
  std::string text = "{";
  for (int i = 0; i < 5000; ++i)
    text += "\"k" + std::to_string(i % 4000) + "\": [{\"v\": " + std::to_string(i) + "}],";
  text += "\"last\": {}}";
  const Json parsed = parse_json(text);
  EXPECT_EQ(parsed, Json::parse(text));
  EXPECT_EQ(parsed.size(), 4001u);
  EXPECT_EQ(parsed["k10"][0]["v"], 4010);
  EXPECT_EQ(parsed.begin().key(), "k0");
}

std::string nested_lists(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A deep document would exhaust the stack of every walk over it; it is refused as it is read.
TEST(Json, NestingPastTheLimitIsRefused) {
  EXPECT_EQ(to_line(parse_json(nested_lists(max_nesting))).size(), 2u * max_nesting);
  for (const std::string& text : {nested_lists(max_nesting + 1), std::string(200000, '['),
                                  "{\"a\": " + nested_lists(max_nesting) + "}"}) {
    try {
      parse_json(text, "deep.json");
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::parse);
      EXPECT_EQ(std::string(e.what()), "'deep.json': nesting deeper than 256");
    }
    EXPECT_TRUE(parse_json_or_discarded(text).is_discarded());
  }
  EXPECT_EQ(parse_json_or_discarded(R"({"a": [1]})"), Json::parse(R"({"a": [1]})"));
  EXPECT_TRUE(parse_json_or_discarded("{").is_discarded());
}

TEST(Json, FilesRoundTripAndMissingFileIsNamed) {
  testing::TempDir dir;
  const auto path = dir / "sub/doc.json";
  write_json_file(path, fixture());
  EXPECT_EQ(testing::read_text(path), to_document(fixture()) + "\n");
  EXPECT_EQ(read_json_file(path), fixture());
  // A document far larger than the pieces it is written in reads back byte for byte.
  Json big = Json::array();
  for (int i = 0; i < 20000; ++i) big.push_back(fixture());
  write_json_file(path, big);
  EXPECT_EQ(testing::read_text(path), to_document(big) + "\n");
  try {
    read_json_file(dir / "missing.json");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::not_found);
    EXPECT_EQ(std::string(e.what()), "'" + (dir / "missing.json").string() + "': file not found");
  }
}

// A member written by a splice reads exactly as the tree holding that value would: on any path,
// nested or at the top, in both forms, and through standard output; a splice whose path is not
// in the tree writes nothing.
TEST(Json, SplicedMembersMatchTheTreeForm) {
  testing::TempDir dir;
  const Json section = fixture();
  const auto write_section = [&](JsonWriter& out) {
    out.begin_object();
    for (const auto& [key, value] : section.items()) {
      out.key(key);
      if (value.is_array()) {
        out.begin_array();
        for (const Json& item : value)
          item.is_string() ? out.string(item.get<std::string>()) : out.value(item);
        out.end_array();
      } else {
        out.value(value);
      }
    }
    out.end_object();
  };
  Json tree = fixture();
  tree["nested"]["a"]["section"] = section;
  tree["tail"] = Json::array();
  Json held = tree;
  held["nested"]["a"]["section"] = nullptr;  // the placeholder only fixes the position
  held["name"] = Json::object();
  const std::vector<JsonSplice> splices = {
      {{"nested", "a", "section"}, write_section},
      {{"name"}, [](JsonWriter& out) { out.string("caf\xc3\xa9"); }},
      {{"nested", "missing"}, [](JsonWriter& out) { out.string("never"); }}};
  for (const int indent : {2, -1}) {
    write_json_file(dir / "spliced.json", held, splices, indent);
    EXPECT_EQ(testing::read_text(dir / "spliced.json"), to_document(tree, indent) + "\n") << indent;
  }
  ::testing::internal::CaptureStdout();
  write_json_file("-", held, splices);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), to_document(with_noted_warnings(tree)) + "\n");
}

}  // namespace
}  // namespace orvane
