// The HCL writer: nesting, the terraform-fmt alignment of attribute runs, and escaping of text.
#include "terraform/hcl_writer.h"

#include <gtest/gtest.h>

#include "core/process.h"
#include "temp_dir.h"

namespace orvane::terraform {
namespace {

std::string sample() {
  HclWriter w;
  w.raw("# Service for shop");
  w.open("resource \"aws_ecs_service\" \"shop\"");
  w.attr("name", string_literal("shop"));
  w.attr("desired_count", "2");
  w.attr("launch_type", string_literal("FARGATE"));
  w.open("network_configuration");
  w.attr("subnets", "aws_subnet.private[*].id");
  w.close();
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  w.open("resource \"aws_ecs_task_definition\" \"shop\"");
  w.attr("family", string_literal("shop"));
  w.open_attr("container_definitions", "jsonencode([");
  w.open("");
  w.attr("name", string_literal("shop"));
  w.open_attr("portMappings", "[");
  w.open("");
  w.attr("containerPort", "80");
  w.close();
  w.close("]");
  w.close();
  w.close("])");
  w.close();
  return w.str();
}

TEST(HclWriter, NestsAlignsRunsAndEndsWithoutLineFeed) {
  EXPECT_EQ(sample(),
            "# Service for shop\n"
            "resource \"aws_ecs_service\" \"shop\" {\n"
            "  name          = \"shop\"\n"
            "  desired_count = 2\n"
            "  launch_type   = \"FARGATE\"\n"
            "  network_configuration {\n"
            "    subnets = aws_subnet.private[*].id\n"
            "  }\n"
            "  tags = local.tags\n"
            "}\n"
            "\n"
            "resource \"aws_ecs_task_definition\" \"shop\" {\n"
            "  family = \"shop\"\n"
            "  container_definitions = jsonencode([\n"
            "    {\n"
            "      name = \"shop\"\n"
            "      portMappings = [\n"
            "        {\n"
            "          containerPort = 80\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ])\n"
            "}");
  EXPECT_EQ(HclWriter().str(), "");
}

TEST(HclWriter, QuotedTextCannotBecomeAnExpression) {
  struct Row {
    std::string text, hcl;
  };
  const std::vector<Row> rows = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"${file(\"/etc/passwd\")}", "\"$${file(\\\"/etc/passwd\\\")}\""},
      {"%{ if true }x%{ endif }", "\"%%{ if true }x%%{ endif }\""},
  };
  for (const auto& row : rows) EXPECT_EQ(string_literal(row.text), row.hcl) << row.text;
}

// terraform fmt, which formats with HCL itself, leaves the writer's output as it is.
TEST(HclWriter, OutputIsWhatTerraformFmtWrites) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed";
  orvane::testing::TempDir dir;
  orvane::testing::write_text(dir / "main.tf", sample() + "\n");
  const auto fmt =
      run_process({"terraform", "fmt", "-check", "-diff", "-no-color", "main.tf"},
                  {.timeout = std::chrono::minutes(2),
                   .working_dir = dir.path(),
                   .extra_env = {{"TF_CLI_CONFIG_FILE", "/dev/null"}, {"CHECKPOINT_DISABLE", "1"}}});
  EXPECT_EQ(fmt.exit_code, 0) << fmt.out << fmt.err;
}

}  // namespace
}  // namespace orvane::terraform
