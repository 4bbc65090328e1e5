// Service scaffolds are complete projects whose code, manifests and scripts parse.
#include "zelkora/generators/scaffold_generator.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/json.h"
#include "core/process.h"
#include "core/yaml.h"
#include "support/temp_dir.h"
#include "support/terraform_cli.h"
#include "zelkora/generators/naming.h"
#include "zelkora/plan_fixtures.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using orvane::testing::read_text;
using orvane::testing::TempDir;

// Walks the tree recursively and keeps regular files; extension includes its dot, as in ".py".
std::vector<stdfs::path> files_with(const stdfs::path& root, const std::string& extension) {
  std::vector<stdfs::path> out;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == extension) out.push_back(entry.path());
  return out;
}

void expect_runs(const std::vector<std::string>& argv) {
  const auto result = run_process(argv);
  // argv.back() is the file under check, printed with the tool's output when it fails.
  EXPECT_EQ(result.exit_code, 0) << argv.back() << "\n" << result.out << result.err;
}

TEST(ServiceSlug, KebabCaseFromServiceNames) {
  // Capital runs stay one word ("APIGateway" gives "api-gateway"), digits stay attached,
  // underscores become hyphens, path characters drop out, empty falls back to "service", and
  // non-ASCII letters drop or split words.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"UserService", "user-service"},
      {"APIGateway", "api-gateway"},
      {"DataService1", "data-service1"},
      {"UserService_OrderService", "user-service-order-service"},
      {"../../etc", "etc"},
      {"", "service"},
      {"Évènement", "v-nement"}};
  for (const auto& [name, slug] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(service_slug(name), slug);
  }
  MosaicPlan plan;
  plan.zelkorae = {fixtures::service("UserService"), fixtures::service("userService"),
                   fixtures::service("user-service")};
  // Names that collide after slugging get numeric suffixes starting at 2, in plan order.
  EXPECT_EQ(service_slugs(plan),
            (std::vector<std::string>{"user-service", "user-service-2", "user-service-3"}));
}

TEST(ParseRoute, ReadsEveryFrameworkSyntax) {
  struct Row {
    std::string path;
    std::vector<std::pair<std::string, bool>> segments;
  };
  // Angle, brace and colon parameter styles all parse, converters are dropped, a repeated name
  // gets "_2", non-identifier characters are stripped from literal segments, and an empty path
  // yields no segments.
  const std::vector<Row> rows = {
      {"/api/users/<int:user_id>", {{"api", false}, {"users", false}, {"user_id", true}}},
      {"/api/orders/{order_id}", {{"api", false}, {"orders", false}, {"order_id", true}}},
      {"/files/{path:path}", {{"files", false}, {"path", true}}},
      {"/a/:id/b/:id", {{"a", false}, {"id", true}, {"b", false}, {"id_2", true}}},
      {"/x\"); import os #/<a>", {{"ximportos", false}, {"a", true}}},
      {"", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& s : parse_route(row.path)) got.emplace_back(s.text, s.parameter);
    EXPECT_EQ(got, row.segments);
  }
}

TEST(ScaffoldGenerator, PythonScaffoldsCompileAndCarryTheServiceRoutes) {
  const MosaicPlan plan = fixtures::shop_plan();
  for (const std::string framework : {"fastapi", "flask"}) {
    SCOPED_TRACE(framework);
    TempDir dir;
    // CI and IaC are switched on so that every kind of generated file is checked below.
    ScaffoldGenerator generator(plan, dir.path(),
                                {.framework = framework, .include_ci = true, .include_iac = true});
    // Each service is crafted by plan index before the shared Docker, CI and IaC files are
    // written.
    for (std::size_t i = 0; i < plan.service_count(); ++i) generator.craft_service(i);
    generator.write_docker_files();
    generator.write_ci();
    generator.write_iac();

    // py_compile and bash -n only parse, so these checks need no installed dependencies.
    for (const auto& file : files_with(dir.path(), ".py"))
      expect_runs({"python3", "-m", "py_compile", file.string()});
    for (const auto& file : files_with(dir.path(), ".sh")) expect_runs({"bash", "-n", file.string()});
    for (const auto& file : files_with(dir.path(), ".yml")) {
      const Json workflow = parse_yaml(read_text(file), file.string());
      // Each workflow file must define a test job whose steps form a list.
      EXPECT_TRUE(workflow["jobs"]["test"]["steps"].is_array());
    }

    const std::string main = read_text(dir / "order-service/app/main.py");
    // Routes are written in each framework's own parameter syntax, angle brackets for flask and
    // braces for fastapi.
    EXPECT_NE(main.find(framework == "flask" ? "\"/api/orders/<order_id>\"" : "\"/api/orders/{order_id}\""),
              std::string::npos);
    EXPECT_NE(main.find(framework == "flask" ? "\"/api/orders/<id>/items\"" : "\"/api/orders/{id}/items\""),
              std::string::npos);
    EXPECT_NE(main.find("/health"), std::string::npos);
    EXPECT_NE(read_text(dir / "user-service/requirements.txt").find(framework), std::string::npos);
    EXPECT_TRUE(stdfs::exists(dir / "user-service/tests/test_health.py"));
    EXPECT_TRUE(stdfs::exists(dir / "user-service/.dockerignore"));
    EXPECT_NE(read_text(dir / "user-service/Dockerfile").find("EXPOSE 8080"), std::string::npos);

    const std::string readme = read_text(dir / "user-service/README.md");
    for (const char* expected :
         {"# UserService", "- directories/users", "- users", "- sessions", "- /api/users"})
      EXPECT_NE(readme.find(expected), std::string::npos) << expected;
    // The hostile name is a string literal, never code.
    const std::string evil = read_text(dir / "evil-svc-path-module-rm-rf/app/main.py");
    // In the raw string the quote and newline appear as Python escapes, so the generator escapes
    // them inside a string literal.
    EXPECT_NE(evil.find(R"(SERVICE_NAME = "Evil\"Svc\n${path.module}'; rm -rf /")"), std::string::npos);
    EXPECT_NE(read_text(dir / "user-service/terraform/main.tf").find("aws_ecr_repository"),
              std::string::npos);
  }
}

// Each service's module is as terraform fmt writes it and terraform accepts it; the hostile
// service name stays one string in the tags.
TEST(ScaffoldGenerator, TerraformModulesAreFmtCleanAndValidate) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  const auto mirror = orvane::testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror (terraform-provider-aws*) found";
  TempDir dir;
  const MosaicPlan plan = fixtures::shop_plan();
  // write_iac returns one entry per service, one module each.
  EXPECT_EQ(ScaffoldGenerator(plan, dir / "services", {.include_iac = true}).write_iac().size(),
            plan.service_count());
  const auto fmt = orvane::testing::terraform_fmt_check(dir / "services");
  EXPECT_EQ(fmt.exit_code, 0) << fmt.out << fmt.err;
  const auto module = dir / "services/evil-svc-path-module-rm-rf/terraform";
  EXPECT_NE(read_text(module / "main.tf")
                .find(R"(tags = merge(var.tags, { Service = "Evil\"Svc\n$${path.module}'; rm -rf /" }))"),
            std::string::npos)
      << read_text(module / "main.tf");
  // Only the hostile module is initialised and validated, since its quoting is the one that could
  // break the file.
  const auto validated = orvane::testing::terraform_init_and_validate(module, *mirror, dir.path());
  EXPECT_EQ(validated.exit_code, 0) << validated.out << validated.err;
}

TEST(ScaffoldGenerator, ExpressAndSpringScaffoldsHaveTheirManifests) {
  const MosaicPlan plan = fixtures::shop_plan();
  TempDir dir;
  // Separate output roots keep the two frameworks' trees apart; express uses ":param" routes,
  // spring uses braces with @PathVariable.
  ScaffoldGenerator express(plan, dir / "express", {.framework = "express"});
  ScaffoldGenerator spring(plan, dir / "spring", {.framework = "spring"});
  for (std::size_t i = 0; i < plan.service_count(); ++i) {
    express.craft_service(i);
    spring.craft_service(i);
  }
  const Json package = parse_json(read_text(dir / "express/order-service/package.json"));
  EXPECT_EQ(package["name"], "order-service");
  EXPECT_EQ(package["scripts"]["test"], "node --test test/");
  const std::string app = read_text(dir / "express/order-service/src/app.js");
  EXPECT_NE(app.find("app.all(\"/api/orders/:order_id\""), std::string::npos);
  // The syntax check runs only where node is installed; the route check above runs everywhere.
  if (find_executable("node")) {
    for (const auto& file : files_with(dir / "express", ".js"))
      expect_runs({"node", "--check", file.string()});
  }
  const std::string controller =
      read_text(dir / "spring/order-service/src/main/java/dev/orvane/orderservice/ServiceController.java");
  EXPECT_NE(controller.find("@RequestMapping(\"/api/orders/{order_id}\")"), std::string::npos);
  EXPECT_NE(controller.find("@PathVariable(\"order_id\") String order_id"), std::string::npos);
  EXPECT_NE(read_text(dir / "spring/order-service/pom.xml").find("<artifactId>order-service</artifactId>"),
            std::string::npos);
}

TEST(ScaffoldGenerator, RefusesAnUnknownFramework) {
  const MosaicPlan plan = fixtures::shop_plan();
  // An unknown framework is rejected in the constructor, so the "unused" path is never touched.
  EXPECT_THROW(ScaffoldGenerator(plan, "unused", {.framework = "rails"}), orvane::InvalidValueError);
}

TEST(FrameworkFromAnalysis, TakesTheFirstScaffoldFrameworkOfTheAnalysisNextToThePlan) {
  TempDir dir;
  // With no analysis file next to the plan the default is fastapi; "django" is skipped as not a
  // scaffold framework, so flask is taken; unparsable JSON falls back to fastapi without throwing.
  EXPECT_EQ(framework_from_analysis(dir / "mosaic-plan.yaml"), "fastapi");
  orvane::testing::write_text(dir / "zelkora-analysis.json",
                              R"({"source": {"frameworks": ["django", "flask"]}})");
  EXPECT_EQ(framework_from_analysis(dir / "mosaic-plan.yaml"), "flask");
  orvane::testing::write_text(dir / "zelkora-analysis.json", "not json");
  EXPECT_EQ(framework_from_analysis(dir / "mosaic-plan.yaml"), "fastapi");
}

}  // namespace
}  // namespace orvane::zelkora
