#include <gtest/gtest.h>

#include <string>

#include "core/context/vriq.h"

namespace {

TEST(StripTypesFromDN, Table) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u".CN=srv.OU=PKI.O=ACME.T=TREE.", u"srv.PKI.ACME.TREE."},
      {u"CN=srv.O=org", u"srv.org"},
      {u"O=org", u"org"},
      {u"srv.org", u"srv.org"},                // no types at all
      {u"CN=a.plain.O=b", u"a.plain.b"},      // a component without "=" is copied whole
      {u"ABC=x.O=y", u"ABC=x.y"},             // only one- and two-letter types in front
      {u"CN=a=b.OU=c=d", u"a=b.c=d"},         // up to the first "=" of a component
      {u"CN=a\\.b.O=c", u"a\\.b.c"},          // escapes are not looked at
      {u"..CN=x", u".x"},                     // one leading dot dropped
      {u".", u""},
      {u"", u""},
      {u"C", u"C"},
      {u"C=", u""},
  };
  for (const auto& c : cases) {
    char16_t out[64];
    for (auto& u : out) u = u'#';
    EXPECT_EQ(VRIQ::StripTypesFromDN(c.in, out), 0);
    EXPECT_EQ(std::u16string(out), c.out) << std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in));
  }
}

}  // namespace
