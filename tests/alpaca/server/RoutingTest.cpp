/*
 * Checks how AlpacaEndpoints picks a handler for a method and path, without HTTP or a running
 * host. The fixture fills a fresh route table for each test, and its handlers answer with the name
 * of their route and the values it captured, so a response body tells which route ran. One table
 * of requests goes through Dispatch, and the status and body of each result are compared with its
 * row.
 */
#include <gtest/gtest.h>

#include <string>

#include "alpaca/server/AlpacaRouting.h"

namespace astrovane::alpaca {
namespace {

// Routes of every shape the route table meets, added in an order where several could answer one path:
// the first one added that matches path and verb answers.
class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() : endpoints(transactions) {
    // Builds a handler that answers its route's name, then " key=value" for each captured value:
    // "/a/4/5" gives "two-numbers first=4 second=5". The name is captured by copy because the
    // handler outlives this call.
    auto named = [&](std::string name) {
      return [name](AlpacaHttpContext& context, AlpacaTransaction&) {
        std::string body = name;
        for (const auto& [key, value] : context.RouteValues) body += " " + key + "=" + value;
        return AlpacaResult{200, std::string(), body};
      };
    };
    endpoints.MapGet0("/", [] { return AlpacaResult{200, std::string(), "root"}; });
    endpoints.MapGet1("/a/{first:int}/b", named("number-then-b"));
    endpoints.MapGet1("/a/7/b", named("seven-then-b"));  // never answers: the route above comes first
    endpoints.MapGet1("/a/x/{second:int}", named("x-then-number"));
    endpoints.MapGet1("/a/{first:int}/{second:int}", named("two-numbers"));
    endpoints.MapGet1("/Mixed/Case/Member", named("mixed"));
    endpoints.MapGet1("/deep/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15", named("deepest"));
  }
  AlpacaResult Dispatch(const std::string& method, const std::string& path) {
    AlpacaHttpContext context;
    context.Method = method;
    context.Path = path;
    return endpoints.Dispatch(context);
  }
  // Declared before endpoints, which is constructed from it: members are built in this order and
  // destroyed in reverse.
  AlpacaTransaction transactions;
  AlpacaEndpoints endpoints;
};

TEST_F(RoutingTest, TheFirstMatchingRouteAnswers) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  };
  // In "/a/ -3 /b/" the spaces and the sign pass the int constraint, the trailing slash does not
  // matter, and the value comes back as it was sent, " -3 ".
  const Case cases[] = {
      {"GET", "/", 200, "root"},
      {"HEAD", "/", 200, "root"},
      {"GET", "/a/7/b", 200, "number-then-b first=7"},
      {"GET", "/a/ -3 /b/", 200, "number-then-b first= -3 "},
      {"GET", "/a/x/5", 200, "x-then-number second=5"},
      {"GET", "/A/X/5", 200, "x-then-number second=5"},
      {"GET", "/a/4/5", 200, "two-numbers first=4 second=5"},
      {"GET", "/a/4/B", 200, "number-then-b first=4"},
      {"GET", "/mixed/case/MEMBER", 200, "mixed"},
      {"GET", "/deep/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15", 200, "deepest"},
      // The path matches, the verb does not.
      {"PUT", "/a/7/b", 405, ""},
      {"PUT", "/mixed/case/member", 405, ""},
      // No route for the path.
      {"GET", "/a/x/y", 404, ""},
      {"GET", "/a/7", 404, ""},
      {"GET", "/a/7/b/c", 404, ""},
      {"GET", "/mixed/case", 404, ""},
      {"GET", "/member", 404, ""},
      {"GET", "/a//b", 404, ""},
      {"GET", "/deep/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16", 404, ""},
      {"GET", "/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x/x", 404, ""},
  };
  for (const auto& c : cases) {
    auto result = Dispatch(c.method, c.path);
    EXPECT_EQ(result.Status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(result.Body, c.body) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace astrovane::alpaca
