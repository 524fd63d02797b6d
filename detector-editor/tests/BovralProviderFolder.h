#pragma once
// The detector editor's test folder of a test run on both providers (TestWithParam<TDbProvider>):
// SQLite files, or the databases on a new database of the test server (the test is skipped, or
// fails in CI, without a server).
//
//   TEST_P(X, Y) { BOVRAL_PROVIDER_FOLDER(t); ... t.Databases ... }

#include "BovralTestFolder.h"
#include "TestPgServer.h"

#define BOVRAL_PROVIDER_FOLDER(t)                                                                   \
    SUITE_REQUIRE_PROVIDER(GetParam());                                                             \
    TBovralTestFolder t(TestPg::NewDatabaseOn(GetParam()))
