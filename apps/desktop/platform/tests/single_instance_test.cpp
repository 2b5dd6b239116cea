// The one-program-per-data-folder name, and a launch without a session bus.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "apps/desktop/platform/launch/single_instance.h"

namespace quorvan::platform {
namespace {

TEST(SingleInstance, NameIsAnApplicationIdOfItsOwnPerDataFolder) {
  const std::string id = "app.quorvan.desktop";
  const std::string home = instance_name(id, "/home/a/.local/share/app.quorvan.desktop");
  struct Case {
    const char* name;
    std::string folder;
  };
  // The folders hold characters that an application id does not allow, and no element of an id may
  // begin with a digit, so the name cannot simply carry the folder or a bare digest.
  const Case cases[] = {
      {"a user's folder", "/home/a/.local/share/app.quorvan.desktop"},
      {"another user's", "/home/b/.local/share/app.quorvan.desktop"},
      {"blanks and Cyrillic", "/home/Иван Петров/.local/share/app.quorvan.desktop"},
      {"no data folder", ""},
      {"a digit first in its digest", "/tmp/1"},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    std::string name = instance_name(id, c.folder);
    // An invalid one would make every launch a program of its own without a word.
    EXPECT_TRUE(g_application_id_is_valid(name.c_str())) << c.name << ": " << name;
    EXPECT_TRUE(name.starts_with(id + ".")) << c.name;
    EXPECT_EQ(name, instance_name(id, c.folder)) << c.name << ": the same folder, the same name";
    // Each name is compared with those before it, so by the end all pairs have been checked.
    for (const auto& other : names) EXPECT_NE(name, other) << c.name;
    names.push_back(name);
  }
  EXPECT_EQ(names.front(), home);
}

TEST(SingleInstance, WithoutASessionBusTheLaunchRunsOnItsOwn) {
  const char* saved = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // The text is copied because the pointer from g_getenv may no longer be valid once the variable
  // is set again. Afterwards the pointer only tells whether the variable was set at all.
  std::string kept = saved ? saved : "";
  // No socket exists at this path, so connecting to the bus fails even on a machine that has a
  // session bus.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvan-bus", TRUE);
  SingleInstance first, second;
  const std::string name = instance_name("app.quorvan.desktop", "/nonexistent/data");
  // Both claims use the same name and both succeed: without a bus neither instance can find the
  // other, and each launch has to open its own files.
  EXPECT_TRUE(first.claim(name, {"/nonexistent/a.pdf"}));
  EXPECT_TRUE(second.claim(name, {"/nonexistent/b.pdf"})) << "no program to hand the files to";
  // The environment belongs to the whole test process, so later tests must find it as it was,
  // including a variable that was not set.
  if (saved)
    g_setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), TRUE);
  else
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace quorvan::platform
