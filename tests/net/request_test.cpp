/*
 * Checks the text of outgoing requests: the command, its arguments and two closing values, joined
 * by "|". Typed text passes through strip_typed first, since a "|" left in it would read as one
 * more field.
 */
#include "net/request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Request, Envelope) {
  struct Case {
    std::string got;
    const char* want;
  };
  // An empty argument list still leaves one empty field, "xiulian||pw|7", while two empty
  // arguments leave two, "getwuqi|||pw|7".
  const Case cases[] = {
      {net::request("xiulian", {}, "pw", "7"), "xiulian||pw|7"},
      {net::request("getwuqi", {"", ""}, "pw", "7"), "getwuqi|||pw|7"},
      {net::request("dujie_send", {std::to_string(3)}, "pw", "7"), "dujie_send|3|pw|7"},
      {net::request("liandan_send", {"2", std::to_string(-5)}, "pw", "7"),
       "liandan_send|2|-5|pw|7"},
      {net::request("dazao", {"", "4"}, "pw", "7"), "dazao||4|pw|7"},
      {net::request("xiulian", {}, "", ""), "xiulian|||"},  // before the login reply
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Request, StripTyped) {
  EXPECT_EQ(net::strip_typed("a|b;c"), "abc");
  EXPECT_EQ(net::strip_typed("道友;;||好"), "道友好");
  EXPECT_EQ(net::strip_typed(""), "");
  EXPECT_EQ(net::request("lt_send", {net::strip_typed("hi|there;")}, "pw", "1"),
            "lt_send|hithere|pw|1");
}

}  // namespace
