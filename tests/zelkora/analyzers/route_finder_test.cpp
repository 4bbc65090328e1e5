// Routes with the full paths they are served under, for each way the frameworks mount them.
#include "zelkora/analyzers/route_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::zelkora {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// "METHOD path framework file" per record ("-" for a kind without method).
std::vector<std::string> routes_of(const Files& python, const Files& scripts = {}) {
  std::vector<RouteSource> py, js;
  for (const auto& [name, text] : python) py.push_back({name, text});
  for (const auto& [name, text] : scripts) js.push_back({name, text});
  std::vector<std::string> out;
  // Records keep the order `find_routes` returns them in, so every test that compares whole
  // vectors also pins that order. A record without a "method" key prints "-", as the flask records
  // below do, while the fastapi and express records print GET, POST or DELETE.
  for (const Json& r : find_routes(py, js))
    out.push_back(r.value("method", "-") + " " + r["path"].get<std::string>() + " " +
                  r["framework"].get<std::string>() + " " + r["file"].get<std::string>());
  return out;
}

using Routes = std::vector<std::string>;

// The blueprint imported under the alias `people` is registered with url_prefix '/api/users', and
// that prefix replaces its own '/ignored'. `orders.views.bp` is registered with no prefix, so it
// keeps its own '/api/orders/'.
TEST(RouteFinder, FlaskBlueprintsTakeTheirRegistrationPrefix) {
  const Files files = {
      {"shop/app.py",
       "from flask import Flask\n"
       "from shop.users.views import users as people\n"
       "from shop import orders\n"
       "app = Flask(__name__)\n"
       "app.register_blueprint(people, url_prefix='/api/users')\n"
       "app.register_blueprint(orders.views.bp)\n"
       "@app.route('/health')\n"
       "def health(): pass\n"},
      {"shop/users/views.py",
       "users = Blueprint('users', __name__, url_prefix='/ignored')\n"
       "@users.route('/<int:id>', methods=['POST'])\n"
       "def get(id): pass\n"
       "@users.route('')\n"
       "def index(): pass\n"},
      {"shop/orders/views.py",
       "bp = Blueprint('orders', __name__, url_prefix='/api/orders/')\n"
       "@bp.route('/')\n"
       "def index(): pass\n"},
      {"shop/orders/__init__.py", ""},
  };
  // Worked joins: '/api/users' with '/<int:id>' gives '/api/users/<int:id>', and with '' gives
  // '/api/users'. '/api/orders/' with '/' gives '/api/orders/' with no doubled slash. The POST
  // route still prints "-", because flask records here carry no method. Files appear in input
  // order, and the empty __init__.py adds no record.
  EXPECT_EQ(routes_of(files),
            (Routes{"- /health flask shop/app.py", "- /api/users/<int:id> flask shop/users/views.py",
                    "- /api/users flask shop/users/views.py", "- /api/orders/ flask shop/orders/views.py"}));
}

// `v1` is registered on `api`, and `api` on the app, so the ping route collects '/api' + '/v1' +
// '/ping'. `loose` is never registered and keeps only its own '/loose'. The decorators have no
// function under them and are still counted as routes.
TEST(RouteFinder, NestedBlueprintsAndUnmountedOnesKeepTheirOwnPrefix) {
  const Files files = {{"app.py",
                        "api = Blueprint('api', __name__, url_prefix='/api')\n"
                        "v1 = Blueprint('v1', __name__, url_prefix='/v1')\n"
                        "loose = Blueprint('loose', __name__, url_prefix='/loose')\n"
                        "api.register_blueprint(v1)\n"
                        "app = Flask(__name__)\n"
                        "app.register_blueprint(api)\n"
                        "@v1.route('/ping')\n"
                        "@loose.route('/x')\n"}};
  // The '/x' route of `loose` is expected even though nothing mounts that blueprint.
  EXPECT_EQ(routes_of(files), (Routes{"- /api/v1/ping flask app.py", "- /loose/x flask app.py"}));
}

// The include prefix comes before the router's own prefix: '/api' + '/items' + '/{item_id}'. The
// empty path on the POST route gives '/api/items', with no trailing slash.
TEST(RouteFinder, FastapiRoutersJoinIncludeAndOwnPrefixes) {
  const Files files = {
      {"main.py",
       "from fastapi import FastAPI\n"
       "from .routers import items\n"
       "app = FastAPI()\n"
       "app.include_router(items.router, prefix='/api')\n"
       "@app.get('/')\n"},
      {"routers/items.py",
       "from fastapi import APIRouter\n"
       "router = APIRouter(prefix='/items', tags=['items'])\n"
       "@router.get('/{item_id}')\n"
       "@router.post('')\n"},
      {"routers/__init__.py", ""},
  };
  // Fastapi records take their method from the decorator name, upper-cased, so get and post become
  // GET and POST.
  EXPECT_EQ(routes_of(files),
            (Routes{"GET / fastapi main.py", "GET /api/items/{item_id} fastapi routers/items.py",
                    "POST /api/items fastapi routers/items.py"}));
}

// Django patterns have no leading slash and are joined exactly as written: 'api/' + 'orders/'
// gives 'api/orders/'. Two levels of include give 'api/' + 'v2/' + 'items/<int:pk>/'.
// `admin.site.urls` is not an include() call, so it stays 'admin/' in site/urls.py.
TEST(RouteFinder, DjangoIncludesJoinTheirPrefixes) {
  const Files files = {
      {"site/urls.py",
       "urlpatterns = [\n"
       "    path('admin/', admin.site.urls),\n"
       "    path('api/', include('shop.urls')),\n"
       "]\n"},
      {"shop/urls.py",
       "urlpatterns = [path('orders/', views.orders), path('v2/', include('shop.v2.urls'))]\n"},
      {"shop/v2/urls.py", "urlpatterns = [path('items/<int:pk>/', views.item)]\n"},
      {"other/urls.py", "urlpatterns = [path('rest/', include(router.urls))]\n"},
  };
  // Unresolvable includes stay as the pattern they are; resolved ones become prefixes.
  EXPECT_EQ(routes_of(files),
            (Routes{"- admin/ django site/urls.py", "- api/orders/ django shop/urls.py",
                    "- api/v2/items/<int:pk>/ django shop/v2/urls.py", "- rest/ django other/urls.py"}));
}

// Each case builds its own file set, so no case sees another's sources. `what` names the case in
// the failure message.
TEST(RouteFinder, DjangoRouteForms) {
  struct Case {
    const char* what;
    Files files;
    Routes routes;
  };
  // The C++ literal '\\w' puts '\w' into the Python source, and the expected record keeps that
  // '\w' unchanged.
  const std::vector<Case> cases = {
      {"re_path with a raw string, the call spread over lines",
       {{"app/urls.py",
         "urlpatterns = [\n    re_path(\n        r'^members/(?P<role>\\w+)/$',\n        views.members,\n"
         "    ),\n    re_path(r'^$', views.home),\n]\n"}},
       {"- ^members/(?P<role>\\w+)/$ django app/urls.py", "- ^$ django app/urls.py"}},
      {"the older url()",
       {{"app/urls.py", "urlpatterns = [url(r'^old/$', views.old), url('^older/$', views.older)]\n"}},
       {"- ^old/$ django app/urls.py", "- ^older/$ django app/urls.py"}},
      {"include() on the line after a raw route, across files",
       {{"site/urls.py",
         "urlpatterns = [\n    re_path(\n        r'^lists/',\n        include('lists.urls'),\n    ),\n]\n"},
        {"lists/urls.py", "urlpatterns = [path(\n    'mine/', views.mine)]\n"}},
       {"- ^lists/mine/ django lists/urls.py"}},
      {"a name that merely ends in url is no route",
       {{"app/views.py", "link = build_url('/x')\nurlpatterns = []\n"}},
       {}},
  };
  // `routes_of` runs afresh for each case, and the streamed `what` tells which form failed.
  for (const Case& c : cases) EXPECT_EQ(routes_of(c.files), c.routes) << c.what;
}

// Scripts go in as the second argument. In `app.use` the router is the last argument, after the
// `auth` middleware. The second mount uses an inline require of './routes/orders'.
TEST(RouteFinder, ExpressRoutersMountedWithUse) {
  const Files scripts = {
      {"server.js",
       "const express = require('express')\n"
       "const users = require('./routes/users')\n"
       "const app = express()\n"
       "app.use('/api/users', auth, users)\n"
       "app.use('/api/orders', require('./routes/orders'))\n"
       "app.get('/health', h)\n"},
      {"routes/users.js",
       "const router = express.Router()\n"
       "router.get('/', list)\n"
       "router.post('/:id', save)\n"
       "module.exports = router\n"},
      {"routes/orders.js", "const r = Router()\nr.delete('/:id', drop)\nmodule.exports = r\n"},
      {"routes/types.ts", "router.get('/typed', x)\n"},
  };
  // Here router.get('/') under '/api/users' gives '/api/users' with no trailing slash.
  // routes/types.ts yields no record in the expected list.
  EXPECT_EQ(routes_of({}, scripts),
            (Routes{"GET /health express server.js", "GET /api/users express routes/users.js",
                    "POST /api/users/:id express routes/users.js",
                    "DELETE /api/orders/:id express routes/orders.js"}));
}

TEST(RouteFinder, MountCyclesEndAndPlainRoutesStayAsWritten) {
  // Two blueprints registering each other must not loop; records keep the per-file kind order.
  const Files files = {{"a.py",
                        "a = Blueprint('a', __name__, url_prefix='/a')\n"
                        "b = Blueprint('b', __name__, url_prefix='/b')\n"
                        "a.register_blueprint(b)\n"
                        "b.register_blueprint(a)\n"
                        "@a.route('/x')\n"
                        "@router.post(\"/items\")\n"
                        "@app.route('/users', methods=['POST'])\n"}};
  // The size check is an ASSERT, so the indexing below never runs on a shorter vector.
  const Routes routes = routes_of(files);
  ASSERT_EQ(routes.size(), 3u);
  // Within a.py the flask records precede the fastapi one, even though the fastapi decorator comes
  // earlier in the text. The double-quoted "/items" path is read like the single-quoted ones.
  EXPECT_EQ(routes[1], "- /users flask a.py");
  EXPECT_EQ(routes[2], "POST /items fastapi a.py");
  // Only the tail is pinned, because the prefix that '/x' picks up through the a/b cycle is left
  // open.
  EXPECT_TRUE(routes[0].ends_with("/x flask a.py")) << routes[0];
}

// An empty prefix returns the path unchanged. Exactly one slash is kept between the parts. An
// empty path returns the prefix alone, and a lone '/' path keeps the trailing slash, as in
// '/api/'.
TEST(RouteFinder, JoinRoute) {
  EXPECT_EQ(join_route("", "/x"), "/x");
  EXPECT_EQ(join_route("/api/", "/x"), "/api/x");
  EXPECT_EQ(join_route("/api", "x"), "/api/x");
  EXPECT_EQ(join_route("/api", ""), "/api");
  EXPECT_EQ(join_route("/api", "/"), "/api/");
}

}  // namespace
}  // namespace orvane::zelkora
