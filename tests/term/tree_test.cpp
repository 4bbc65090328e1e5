/*
 * Tests the tree renderer, whose add returns a reference to the new child so deeper levels can be
 * built from it. Each label is drawn after a ├── or └── connector, and │ or blanks carry down to
 * later lines, including the extra lines of a multi-line label. Hiding the root draws its children
 * as top-level entries.
 */
#include "term/tree.h"

#include <gtest/gtest.h>

#include "term/style.h"

namespace orvane::term {
namespace {

TEST(TreeTest, DrawsGuidesForNestedChildren) {
  set_colour_enabled(false);
  Tree root("services", "bold");
  Tree& billing = root.add("billing", "cyan");
  billing.add("invoices");
  billing.add("payments\n(2 tables)");
  root.add("users").add("profiles");
  EXPECT_EQ(root.render(),
            "services\n"
            "├── billing\n"
            "│   ├── invoices\n"
            "│   └── payments\n"
            "│       (2 tables)\n"
            "└── users\n"
            "    └── profiles\n");

  root.set_hide_root(true);
  EXPECT_EQ(root.render(),
            "billing\n"
            "├── invoices\n"
            "└── payments\n"
            "    (2 tables)\n"
            "users\n"
            "└── profiles\n");
}

TEST(TreeTest, StylesLabelsAndGuidesWhenColourOn) {
  set_colour_enabled(true);
  Tree root("r", "bold");
  root.set_guide_style("dim");
  root.add("a", "green");
  // The guide style covers the connector with its trailing space, and each label gets its own
  // escape and reset.
  EXPECT_EQ(root.render(), "\x1b[1mr\x1b[0m\n\x1b[2m└── \x1b[0m\x1b[32ma\x1b[0m\n");
  set_colour_enabled(false);
}

}  // namespace
}  // namespace orvane::term
