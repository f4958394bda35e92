// Records that mirror what the server last sent about the player's belongings and lists.
// Plain data, fields in the order the protocol lists them.
#pragma once

#include <cstdint>
#include <string>

struct wupin {
  int32_t id = 0;
  int32_t wid = 0;
  int32_t count = 0;
  int32_t level = 0;
};

struct wuqi {
  int32_t id = 0;
  int32_t wid = 0;
  int32_t level = 0;
  int32_t suo = 0;
  int32_t style = 0;
  int32_t shiyong = 0;
  int32_t zs = 0;
};

struct wuqi_xiangqing {
  int32_t id = 0;
  int32_t level = 0;
  int32_t suo = 0;
  int32_t style = 0;
  int32_t sudu = 0;
  int32_t hp = 0;
  int32_t atk = 0;
  int32_t def = 0;
  int32_t xixue = 0;
  int32_t shuangbei = 0;
  int32_t sibei = 0;
  int32_t mat = 0;
  int32_t mdf = 0;
  std::string suoding;
  int32_t shiyong = 0;
  int32_t zs = 0;
};

struct tian_c {
  int32_t zid = 0;
  int32_t time = 0;
  int32_t id = 0;
};

struct fabao {
  std::string name;
  int32_t id = 0;
  int32_t shiyong = 0;
};

struct pifu {
  int32_t id = 0;
  int32_t pid = 0;
  int32_t shiyong = 0;
  std::string pname;
  int32_t level = 0;
};

struct lt_str {
  std::string tittle;
  std::string nr;
};

struct paihang {
  int32_t sz = 0;
  std::string name;
  std::string jingjie;
};
