// With a crypto policy below 168 bits the key is shrouded with 40-bit RC2 like the
// certificates, and openssl still opens the file.
#include "pfx_fixture.h"
#include "pfx_oracle.h"
#include "user/pfx/pkcs12.h"
#include "zenc/qxrx_test.h"

namespace pfxtest {
namespace {

using PfxPolicy = PfxTest;

TEST_F(PfxPolicy, WeakPolicyShroudsWithRc2) {
  QXRX_TestSetPbeStrength(128);  // before the first construction fills the table
  PKCS12 p(mContext, u"policy");
  ASSERT_EQ(p.status(), 0);
  const Bytes leaf = m().der("leaf");
  ASSERT_EQ(p.AddKey(u"weak", importKey("leaf"), leaf.data()), 0);
  ASSERT_EQ(p.MakePFX(), 0);
  const Bytes pfx(p.pfx(), p.pfx() + p.pfxLength());
  const PfxView v = viewPfx(pfx);
  ASSERT_EQ(v.plainBags.size(), 1u);
  EXPECT_EQ(v.plainBags[0].algorithm, "pbeWithSHA1And40BitRC2-CBC");
  writeBytes(file("weak.p12"), pfx);
  const Outcome info = openssl({"pkcs12", "-legacy", "-info", "-in", file("weak.p12"), "-passin", "pass:policy", "-nodes"});
  EXPECT_NE((info.out + info.err).find("Shrouded Keybag: pbeWithSHA1And40BitRC2-CBC, Iteration 2000"), std::string::npos);
}

}  // namespace
}  // namespace pfxtest
