// The device identifier: the hardware address of the chosen (or first fitting) interface, its
// SHA-1 checked against sha1sum, an unknown interface, and the machine-id fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/device_builtins.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "platform/device_id.h"
#include "support/temp_dirs.h"

namespace {

HardwareInterface Interface(const char* name, unsigned index, std::vector<uint8_t> address, bool loopback = false)
{
    // Only the first six bytes of address are copied into the interface's address.
    HardwareInterface i;
    i.name = name;
    i.index = index;
    i.loopback = loopback;
    for (size_t b = 0; b < 6; ++b) i.address[b] = address[b];
    return i;
}

class DeviceId : public ::testing::Test {
protected:
    // Clears all three overrides after each test, so later tests read the system's real
    // interfaces, default interface choice and machine-id path.
    void TearDown() override
    {
        SetHardwareInterfaces(nullptr);
        SetIdentifierInterface(nullptr);
        SetMachineIdPath(nullptr);
    }
    // The list is kept in a member because SetHardwareInterfaces is given a pointer to it.
    void Use(const std::vector<HardwareInterface>& list)
    {
        m_list = list;
        SetHardwareInterfaces(&m_list);
    }
    std::vector<HardwareInterface> m_list;
};

TEST_F(DeviceId, TheAddressTextAndItsDigestMatchSha1sum)
{
    // lo is loopback and dummy0 has an all-zero address, so both are skipped; eth7 is chosen ahead
    // of wlan0, which also fits.
    Use({Interface("lo", 1, {0, 0, 0, 0, 0, 0}, true), Interface("dummy0", 3, {0, 0, 0, 0, 0, 0}),
         Interface("eth7", 4, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), Interface("wlan0", 5, {2, 2, 2, 2, 2, 2})});
    // By default: the first non-loopback interface with a non-zero address.
    EXPECT_EQ(macAddressForInterface(nullptr).value_or("<none>"), "00:1A:2B:3C:4D:5E");
    // sha1sum prints the 40 hex digits and then a file marker, so only the first 40 characters are
    // kept.
    const std::string expected = testsupport::RunCommand("printf %s 00:1A:2B:3C:4D:5E | sha1sum").substr(0, 40);
    EXPECT_EQ(UDID(), expected);
    EXPECT_EQ(UDIDWithSalt(""), UDID());
    // The salt is appended to the address text before hashing, so an empty salt gives the unsalted
    // identifier.
    EXPECT_EQ(UDIDWithSalt("pepper"), testsupport::RunCommand("printf %s 00:1A:2B:3C:4D:5Epepper | sha1sum").substr(0, 40));
    EXPECT_EQ(sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // GetUDID returns a C string that the caller releases with std::free.
    char* id = GetUDID();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::string(id), expected);
    std::free(id);

    // A named identifier interface replaces the default choice, while an explicit name passed to
    // macAddressForInterface still wins.
    SetIdentifierInterface("wlan0");
    EXPECT_EQ(macAddressForInterface(nullptr).value_or("<none>"), "02:02:02:02:02:02");
    EXPECT_EQ(macAddressForInterface("eth7").value_or("<none>"), "00:1A:2B:3C:4D:5E");

    testing::internal::CaptureStdout();
    // An unknown interface gives no value and prints the if_nametoindex error line to standard
    // output.
    EXPECT_FALSE(macAddressForInterface("en0").has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: if_nametoindex error\n");
}

TEST_F(DeviceId, WithoutAnAddressTheMachineIdentifierDecides)
{
    testsupport::TempDir dir;
    testsupport::WriteText(dir.Path() + "/machine-id", "0123456789abcdef\n");
    SetMachineIdPath((dir.Path() + "/machine-id").c_str());
    // Only a loopback interface is offered, so no address is found; the machine-id text, without
    // its newline, with "vxrunner-device" appended, is hashed instead.
    Use({Interface("lo", 1, {0, 0, 0, 0, 0, 0}, true)});
    // The digest the identifier has always had on such a machine.
    const std::string expected =
        testsupport::RunCommand("printf %s 0123456789abcdefvxrunner-device | sha1sum").substr(0, 40);
    EXPECT_EQ(UDID(), expected);
    EXPECT_EQ(UDIDWithSalt(""), expected);
}

TEST_F(DeviceId, TheSystemsOwnIdentifierIsStableAndReachesOsGetInfo)
{
    // The system's interfaces, whatever this machine has.
    const std::string first = UDID();
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(UDID(), first);
    // An independent reading of the system's interfaces gives the same identifier.
    const std::string program = R"PY(
import glob, hashlib, os
found = []
for d in glob.glob('/sys/class/net/*'):
    try:
        index = int(open(d + '/ifindex').read())
        flags = int(open(d + '/flags').read(), 16)
        address = open(d + '/address').read().strip()
    except OSError:
        continue
    if flags & 0x8 or len(address) != 17 or address == '00:00:00:00:00:00':
        continue
    found.append((index, address.upper()))
print(hashlib.sha1(sorted(found)[0][1].encode()).hexdigest() if found else 'none')
)PY";
    // The script applies the same rule on its own: skip loopback (flag 0x8), malformed and
    // all-zero addresses, then take the lowest interface index.
    const std::string independent = testsupport::Python(program, "");
    // Compared only when the machine has a fitting interface; otherwise the machine-id fallback
    // decides and the script has no answer.
    if (independent != "none\n") EXPECT_EQ(independent, first + "\n");
    // The builtin returns a map index as a number; the map must hold a "udid" entry equal to
    // UDID(), and it is destroyed afterwards.
    const dstest::Val map = builtintest::CallArgs(F_Vexlo_OsGetInfo, {});
    CDS_Map* m = GetDsMap(static_cast<int>(dstest::Num(map)));
    ASSERT_NE(m, nullptr);
    dstest::Val key("udid");
    ASSERT_TRUE(m->Exists(&key.v));
    const RValue& udid = m->Find(&key.v)->m_value;
    EXPECT_EQ(std::string(StringText(&udid)), first);
    DestroyDsMap(static_cast<int>(dstest::Num(map)));
}

}  // namespace
