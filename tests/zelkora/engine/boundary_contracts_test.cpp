// The plan's boundaries as import rules, and the check of a source tree against them.
#include "zelkora/engine/boundary_contracts.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvane::zelkora {
namespace {

using testing::TempDir;
using testing::write_text;

// Builds a boundary with only the fields the contract code reads here; dependencies default to
// none.
ServiceBoundary service(const std::string& name, std::vector<std::string> components,
                        std::vector<std::string> dependencies = {}) {
  ServiceBoundary s;
  s.name = name;
  s.components = std::move(components);
  s.dependencies = std::move(dependencies);
  return s;
}

// PaymentService also lists the users component that UserService owns, so the plan has a package
// claimed twice. Analyzer paths reduce to package paths: "directories/shop/subdirs/orders" becomes
// "shop/orders".
MosaicPlan shop_plan() {
  MosaicPlan plan;
  plan.pattern = "domain";
  plan.zelkorae = {service("OrderService", {"directories/shop/subdirs/orders"}, {"UserService"}),
                   service("UserService", {"directories/shop/subdirs/users"}),
                   service("PaymentService", {"shop/payments", "directories/shop/subdirs/users"})};
  return plan;
}

TEST(BoundaryContracts, EachServiceMayImportOnlyWhatItDependsOn) {
  // Contracts come out in plan order, one per service.
  const auto contracts = boundary_contracts(shop_plan());
  ASSERT_EQ(contracts.size(), 3u);
  EXPECT_EQ(contracts[0].packages, std::vector<std::string>{"shop/orders"});
  // OrderService may import its own package and shop/users, because it depends on UserService, so
  // only shop/payments is forbidden.
  EXPECT_EQ(contracts[0].forbidden, std::vector<std::string>{"shop/payments"});
  // A package listed twice belongs to the first service that lists it.
  EXPECT_EQ(contracts[2].packages, std::vector<std::string>{"shop/payments"});
  // PaymentService lost shop/users to UserService and declares no dependency, so the packages of
  // both other services are forbidden.
  EXPECT_EQ(contracts[2].forbidden, (std::vector<std::string>{"shop/orders", "shop/users"}));

  const std::string linter = import_linter_config(contracts);
  // The root package is the leading segment of the package paths, here "shop".
  EXPECT_NE(linter.find("[importlinter]\nroot_packages =\n    shop\n"), std::string::npos) << linter;
  // In the import-linter form, package paths become dotted module names.
  EXPECT_NE(
      linter.find(
          "type = forbidden\nsource_modules =\n    shop.orders\nforbidden_modules =\n    shop.payments\n"),
      std::string::npos)
      << linter;
  const std::string cruiser = dependency_cruiser_config(contracts);
  // Each side of the dependency-cruiser rule is an anchored alternation of package paths followed
  // by a slash.
  EXPECT_NE(cruiser.find(
                "from: { path: \"^(shop/payments)/\" },\n      to: { path: \"^(shop/orders|shop/users)/\" }"),
            std::string::npos)
      << cruiser;
}

TEST(BoundaryContracts, HostileNamesStayInsideTheirStrings) {
  MosaicPlan plan;
  // The first name carries a quote, a newline and a section header, and the component path carries
  // a regex dot.
  plan.zelkorae = {service("A\"\n[importlinter:contract:x]", {"a.b/c"}), service("B", {"b"})};
  const auto contracts = boundary_contracts(plan);
  const std::string linter = import_linter_config(contracts);
  // The header must never begin a line of its own, or the linter would read it as a new contract
  // section.
  EXPECT_EQ(linter.find("\n[importlinter:contract:x]"), std::string::npos) << linter;
  const std::string cruiser = dependency_cruiser_config(contracts);
  // In the cruiser output the quote is escaped and the newline becomes a space.
  EXPECT_NE(cruiser.find(R"(name: "A\" [importlinter:contract:x]-boundary")"), std::string::npos) << cruiser;
  // The dot is escaped for the regex, and that backslash is escaped again inside the string
  // literal.
  EXPECT_NE(cruiser.find(R"("^(a\\.b/c)/")"), std::string::npos) << cruiser;
}

TEST(BoundaryContracts, CheckReportsForbiddenImportsWithFileAndLine) {
  TempDir dir;
  // shop/__init__.py lies in no service package, so it is not counted.
  write_text(dir / "shop/__init__.py", "");
  write_text(dir / "shop/orders/__init__.py", "");
  write_text(dir / "shop/orders/checkout.py",
             "from shop.users.models import User\n"  // allowed: a declared dependency
             "import os\n"
             "from shop.payments import billing\n"                                   // forbidden
             "from ..payments.models import Payment\n");                             // forbidden, relative
  write_text(dir / "shop/payments/billing.py", "from shop.users import service\n");  // forbidden
  write_text(dir / "shop/users/models.py", "x = 1\n");
  write_text(dir / "scripts/tool.py", "from shop.payments import billing\n");  // no service: not checked
  const BoundaryCheck result = check_boundaries(boundary_contracts(shop_plan()), dir.path());
  // Four files lie under a service package: the two in shop/orders, billing.py and models.py.
  EXPECT_EQ(result.files_checked, 4u);
  std::vector<std::string> found;
  for (const auto& v : result.violations) found.push_back(v.to_string());
  // For "from X import Y" the module and name are joined. The relative form is reported as
  // written, yet is resolved from shop/orders to shop.payments. PaymentService has no dependency
  // on UserService, so its import is reported as well.
  EXPECT_EQ(
      found,
      (std::vector<std::string>{
          "shop/orders/checkout.py:3: OrderService must not import PaymentService (shop.payments.billing)",
          "shop/orders/checkout.py:4: OrderService must not import PaymentService "
          "(..payments.models.Payment)",
          "shop/payments/billing.py:1: PaymentService must not import UserService (shop.users.service)"}));
}

}  // namespace
}  // namespace orvane::zelkora
