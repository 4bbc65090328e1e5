// The HCL writer: nesting, the terraform-fmt alignment of attribute runs, and escaping of text;
// the shared network and container-service blocks written through it.
#include "terraform/hcl_writer.h"

#include <gtest/gtest.h>

#include "core/process.h"
#include "temp_dir.h"
#include "terraform/ecs_blocks.h"
#include "terraform/network_blocks.h"
#include "terraform_cli.h"

namespace orvane::terraform {
namespace {

// Builds two resources with every kind of nesting: a plain block, a block inside it, and an
// attribute whose value opens a bracketed expression holding anonymous blocks. Each close passes
// the text that ends what open_attr started.
std::string sample() {
  HclWriter w;
  w.raw("# Service for shop");
  w.open("resource \"aws_ecs_service\" \"shop\"");
  // Consecutive attributes of one block form a run, and each name is padded to the longest in it:
  // desired_count is 13 characters, so "name" gets nine spaces plus the one before =.
  w.attr("name", string_literal("shop"));
  w.attr("desired_count", "2");
  w.attr("launch_type", string_literal("FARGATE"));
  w.open("network_configuration");
  w.attr("subnets", "aws_subnet.private[*].id");
  w.close();
  // The nested block ends the run, so tags starts a new run of its own and keeps a single space
  // before =.
  w.attr("tags", "local.tags");
  w.close();
  w.blank();
  w.open("resource \"aws_ecs_task_definition\" \"shop\"");
  w.attr("family", string_literal("shop"));
  // An attribute that opens a multi-line value is not aligned with the one before it: family and
  // container_definitions each keep one space.
  w.open_attr("container_definitions", "jsonencode([");
  // An empty header writes just "{" at the current depth, which objects inside a list need.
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

std::string private_tier() {
  HclWriter w;
  // Tags hold either an expression used as it stands or key and value pairs written as a map
  // block, as the route table below shows. A false public flag writes no map_public_ip_on_launch
  // line.
  write_subnets(w, {"private", "cidrsubnet(var.cidr, 8, count.index + 10)", false, {"local.tags", {}}});
  w.blank();
  write_route_table(w, "private", {"nat_gateway_id", "aws_nat_gateway.main.id"},
                    {"", {{"Name", string_literal("private")}, {"Tier", string_literal("app")}}});
  return w.str();
}

// A public network: zones, subnets with public addresses, gateway and its route table.
std::string public_network() {
  HclWriter w;
  write_availability_zones(w);
  w.blank();
  // The true public flag adds map_public_ip_on_launch, the longest name in its run, so it keeps
  // one space before = as the fmt test checks.
  write_subnets(w,
                {"public", "\"10.0.${count.index}.0/24\"", true, {"", {{"Name", string_literal("public")}}}});
  w.blank();
  write_internet_gateway(w, {"local.tags", {}});
  w.blank();
  write_route_table(w, "public", {"gateway_id", "aws_internet_gateway.main.id"}, {"local.tags", {}});
  w.blank();
  // file_text drops these trailing blank lines and ends the text with a single line feed, so the
  // result ends in "}\n".
  w.blank();
  return w.file_text();
}

// The container-service blocks in each of their variants: tagged or not, forwarding or answering.
std::string ecs_variants() {
  HclWriter w;
  // Each helper appears in both its tagged and untagged form, and the listener with both actions,
  // so terraform fmt sees every variant.
  write_ecs_cluster(w, "var.project", Tags{"local.tags", {}});
  w.blank();
  write_ecs_cluster(w, "\"${var.project}-cluster\"", std::nullopt);
  w.blank();
  write_http_listener(w, ForwardTo{"aws_lb_target_group.web.arn"});
  w.blank();
  write_http_listener(w, FixedResponse{"application/json", "{\"detail\": \"Not found\"}", "404"});
  w.blank();
  write_target_group(w,
                     {"web", string_literal("web"), "8080", "aws_vpc.main.id", "/", "200-399", std::nullopt});
  w.blank();
  write_target_group(
      w, {"api", string_literal("api"), "80", "var.vpc_id", "/health", "200", Tags{"local.tags", {}}});
  w.blank();
  write_path_rule(
      w, {"api", "aws_lb_listener.http.arn", "10", "aws_lb_target_group.api.arn", {"/api", "/api/*"}});
  w.blank();
  write_image_repository(w, "service", string_literal("shop"), {"", {{"Service", string_literal("shop")}}});
  w.blank();
  write_log_group(w, "service", string_literal("/ecs/shop"), 30, Tags{"local.tags", {}});
  w.blank();
  write_log_group(w, "web", string_literal("/ecs/web"), 7, std::nullopt);
  w.blank();
  w.open("resource \"aws_ecs_task_definition\" \"web\"");
  w.attr("family", string_literal("web"));
  // The log configuration is written inside an object that open_attr opened with "{", so its
  // helper is checked at the depth it takes inside a jsonencode expression.
  w.open_attr("container_definitions", "jsonencode([{");
  w.attr("name", string_literal("web"));
  write_log_configuration(w, {"aws_cloudwatch_log_group.web.name", "var.aws_region", "web"});
  w.close("}])");
  w.close();
  return w.file_text();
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
  // An empty writer gives an empty string from str but a single line feed from file_text.
  EXPECT_EQ(HclWriter().str(), "");
  EXPECT_EQ(HclWriter().file_text(), "\n");
}

TEST(NetworkBlocks, TierSubnetsRouteThroughTheirTableWithEitherKindOfTags) {
  EXPECT_EQ(private_tier(),
            "resource \"aws_subnet\" \"private\" {\n"
            "  count             = 2\n"
            "  vpc_id            = aws_vpc.main.id\n"
            "  cidr_block        = cidrsubnet(var.cidr, 8, count.index + 10)\n"
            "  availability_zone = data.aws_availability_zones.available.names[count.index]\n"
            "  tags              = local.tags\n"
            "}\n"
            "\n"
            "resource \"aws_route_table\" \"private\" {\n"
            "  vpc_id = aws_vpc.main.id\n"
            "  route {\n"
            "    cidr_block     = \"0.0.0.0/0\"\n"
            "    nat_gateway_id = aws_nat_gateway.main.id\n"
            "  }\n"
            "  tags = {\n"
            "    Name = \"private\"\n"
            "    Tier = \"app\"\n"
            "  }\n"
            "}\n"
            "\n"
            "resource \"aws_route_table_association\" \"private\" {\n"
            "  count          = 2\n"
            "  subnet_id      = aws_subnet.private[count.index].id\n"
            "  route_table_id = aws_route_table.private.id\n"
            "}");
}

TEST(HclWriter, QuotedTextCannotBecomeAnExpression) {
  struct Row {
    std::string text, hcl;
  };
  // string_literal quotes the text, escapes backslash and double quote, and doubles the $ of ${
  // and the % of %{, so Terraform reads the text literally instead of as a template.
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
  // Skipped when no terraform executable is found, since the check runs terraform fmt on the
  // written files.
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed";
  const std::string network = public_network();
  EXPECT_TRUE(network.ends_with("}\n") &&
              network.find("  map_public_ip_on_launch = true\n") != std::string::npos)
      << network;
  orvane::testing::TempDir dir;
  // str leaves off its final line feed, so sample() gets two to leave a blank line, while network
  // already ends in one from file_text and needs just one more.
  orvane::testing::write_text(dir / "main.tf", sample() + "\n\n" + network + "\n" + private_tier() + "\n");
  orvane::testing::write_text(dir / "ecs.tf", ecs_variants());
  const auto fmt = orvane::testing::terraform_fmt_check(dir.path());
  // Exit code 0 means fmt found nothing to rewrite in either file.
  EXPECT_EQ(fmt.exit_code, 0) << fmt.out << fmt.err;
}

}  // namespace
}  // namespace orvane::terraform
