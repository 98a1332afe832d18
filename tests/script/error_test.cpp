/*
 * Checks how a script error is raised: VXError formats its message printf-style and throws it, cut
 * to 1023 characters, VXErrorC passes its text through unformatted, suppression only sets
 * Code_Error_Occured, and a VXQSLException holds its own reference to the value it carries.
 */
#include <gtest/gtest.h>

#include <string>
#include "platform/error_raise.h"
#include "script/exception.h"
#include "value/ref_string.h"
#include "support/script_error.h"

using testsupport::ErrorOf;

TEST(VXError, FormatsTheMessageAndThrowsIt)
{
    EXPECT_EQ(ErrorOf([] { VXError("unable to convert string \"%s\" to %s", "abc", "number"); }),
              "unable to convert string \"abc\" to number");
}

TEST(VXError, CutsLongMessagesAt1023Characters)
{
    std::string longText(5000, 'x');
    EXPECT_EQ(ErrorOf([&] { VXError("%s", longText.c_str()); }).size(), 1023u);
}

TEST(VXError, TextOfVXErrorCIsNeverAFormat)
{
    EXPECT_EQ(ErrorOf([] { VXErrorC("100% %s %n done"); }), "100% %s %n done");
}

TEST(VXError, SuppressedErrorsAreOnlyNoted)
{
    // Code_Error_Occured is cleared before and after, so the check sees only this call and the
    // flag does not leak into later tests.
    Code_Error_Occured = false;
    g_fSuppressErrors = true;
    EXPECT_NO_THROW(VXError("ignored %d", 1));
    g_fSuppressErrors = false;
    EXPECT_TRUE(Code_Error_Occured);
    Code_Error_Occured = false;
}

TEST(VXQSLException, HoldsItsOwnReferenceToTheThrownValue)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, "thrown");
    RefString* record = v.pRefString;
    {
        VXQSLException e(v);
        // The string starts with one reference; the exception adds one and its copy another, and
        // both are dropped when the block ends, leaving one.
        EXPECT_EQ(record->m_refCount, 2);
        VXQSLException copy(e);
        EXPECT_EQ(record->m_refCount, 3);
    }
    EXPECT_EQ(record->m_refCount, 1);
    FREE_RValue(&v);
}
