/*
 * Checks that AppResolver::icon returns nothing for identities whose path is empty or names no
 * existing file.
 */
#include "Look/AppIcon.h"

#include <gtest/gtest.h>

TEST(AppIconTest, NoIconWithoutAFileAtThePath)
{
    const AppIdentity cases[] = {
        {"proc:weird", "weird", "", std::nullopt, false},
        {"/no/such/Thing.app", "Thing", "/no/such/Thing.app", std::nullopt, false},
    };
    for (const AppIdentity& app : cases)
        EXPECT_FALSE(AppResolver::icon(app)) << app.key.toStdString();
}
