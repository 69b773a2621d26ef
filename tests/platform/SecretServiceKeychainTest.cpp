/*
 * Tests the Secret Service keychain from makeSecretServiceKeychain against a real keyring daemon:
 * saving, listing, reading, renaming and deleting password items, and how a missing service or a
 * locked keyring behaves. Each fixture test gets a fresh SecretServiceSession and a fresh
 * keychain. Results are checked both through the keychain and through the session's direct probe
 * calls, which show the items as other programs see them, and through the monitor's count of
 * secret reads.
 */
#include "platform/Keychain.h"

#include "platform/Log.h"
#include "tests/platform/SecretServiceFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::platform {
namespace {

using testing::SecretServiceSession;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Attributes = std::map<std::string, std::string>;

/** The items' attributes without those the keyring adds by itself ("xdg:schema", when it stores an item). */
std::vector<Attributes> ownAttributes(std::vector<Attributes> items)
{
    // Drops every attribute whose name begins with "xdg:", so comparisons see only the attributes
    // the keychain itself wrote.
    for (Attributes& attributes : items) {
        std::erase_if(attributes, [](const auto& attribute) { return attribute.first.starts_with("xdg:"); });
    }
    return items;
}

KeychainPasswordItem account(std::string email)
{
    return {KeychainPasswordItem::SERVICE, std::move(email)};
}

std::vector<std::string> accountsIn(Keychain& keychain)
{
    // Keeps only each listed item's account, in the order the keychain returned them.
    auto items = keychain.passwordItemsForService(KeychainPasswordItem::SERVICE);
    EXPECT_TRUE(items) << items.error().text();
    std::vector<std::string> accounts;
    for (const KeychainPasswordItem& item : items.value()) {
        accounts.push_back(item.account);
    }
    return accounts;
}

std::string passwordOf(Keychain& keychain, const std::string& email)
{
    auto password = keychain.readPassword(account(email));
    // A failed read becomes its error text in angle brackets, so a failing comparison shows the
    // reason instead of a password.
    return password ? std::string(password.value().view()) : "<" + password.error().text() + ">";
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the session with its bus and keyring daemon
    // exists before the keychain is made, and the keychain is destroyed first.
    SecretServiceSession session{SecretServiceSession::Keyring::running};
    std::unique_ptr<Keychain> keychain = makeSecretServiceKeychain();
};

TEST_F(SecretServiceKeychainTest, SavingAgainReplacesThePasswordOfTheOneItem)
{
    EXPECT_THAT(accountsIn(*keychain), IsEmpty());
    // With nothing saved yet, a read fails specifically with noPassword.
    EXPECT_EQ(keychain->readPassword(account("ann@corvane.test")).error().kind, KeychainErrorKind::noPassword);

    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("first")));
    // The second password holds non-ASCII characters, so the read below also checks that UTF-8
    // text comes back byte for byte.
    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("sëcond ☃")));

    EXPECT_EQ(passwordOf(*keychain, "ann@corvane.test"), "sëcond ☃");
    // The item as other programs see it: once, with the two attributes.
    EXPECT_THAT(ownAttributes(session.itemsOfService("Corvane")),
                ElementsAre(Attributes{{"service", "Corvane"}, {"account", "ann@corvane.test"}}));
}

TEST_F(SecretServiceKeychainTest, AccountsMatchExactly)
{
    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("secret")));
    // A different case, a trailing or leading blank, or a shortened address must each miss; only
    // the exact account string finds the item.
    for (const char* other : {"Ann@corvane.test", "ann@corvane.test ", " ann@corvane.test", "ann@corvane"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(keychain->readPassword(account(other)).error().kind, KeychainErrorKind::noPassword);
    }
    EXPECT_EQ(passwordOf(*keychain, "ann@corvane.test"), "secret");
}

TEST_F(SecretServiceKeychainTest, ListingNamesEveryAccountOfTheServiceAndReadsNoSecret)
{
    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("a")));
    ASSERT_TRUE(keychain->savePassword(account("bob@corvane.test"), SecretString("b")));
    // An item of another service, added directly through the Secret Service, must not appear in
    // the keychain's listing.
    session.createItem({{"service", "Elsewhere"}, {"account", "eve@corvane.test"}}, {'e'});
    // No secret has been read yet, so any later count comes only from the calls below.
    ASSERT_EQ(session.secretReadsSeen(), 0);

    std::vector<std::string> accounts = accountsIn(*keychain);
    // One read afterwards: the bus delivers in order, so once the monitor shows it, it has shown the listing's.
    EXPECT_EQ(passwordOf(*keychain, "bob@corvane.test"), "b");
    ASSERT_TRUE(session.waitForSecretReads(1));

    std::sort(accounts.begin(), accounts.end());
    EXPECT_THAT(accounts, ElementsAre("ann@corvane.test", "bob@corvane.test"));
    // The count stays at exactly one, the explicit password read, so the listing itself read no
    // secret.
    EXPECT_EQ(session.secretReadsSeen(), 1);
}

TEST_F(SecretServiceKeychainTest, ItemsOfTheServiceWithoutAccountOrTextAreReportedAsSuch)
{
    // The bytes 0xff and 0xfe are not valid UTF-8, so reading the password reports
    // unexpectedPasswordData.
    session.createItem({{"service", "Corvane"}, {"account", "odd@corvane.test"}}, {0xff, 0xfe});
    EXPECT_EQ(keychain->readPassword(account("odd@corvane.test")).error().kind,
              KeychainErrorKind::unexpectedPasswordData);

    // An item with the service attribute but no account makes the whole listing fail with
    // unexpectedItemData, rather than being skipped.
    session.createItem({{"service", "Corvane"}}, {'x'});
    auto items = keychain->passwordItemsForService("Corvane");
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().kind, KeychainErrorKind::unexpectedItemData);
}

TEST_F(SecretServiceKeychainTest, RenamingMovesThePasswordToTheNewAccountAndNeverOverwritesAnother)
{
    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("ann's")));
    KeychainPasswordItem item = account("ann@corvane.test");

    // On success, renameAccount also updates the caller's item, as the next check shows.
    ASSERT_TRUE(keychain->renameAccount(item, "anne@corvane.test"));

    EXPECT_EQ(item.account, "anne@corvane.test");
    EXPECT_EQ(passwordOf(*keychain, "anne@corvane.test"), "ann's");
    EXPECT_THAT(accountsIn(*keychain), ElementsAre("anne@corvane.test"));

    ASSERT_TRUE(keychain->savePassword(account("bob@corvane.test"), SecretString("bob's")));
    // Renaming onto an account that already exists fails with kStatusDuplicateItem. It leaves both
    // passwords and item.account unchanged.
    auto clash = keychain->renameAccount(item, "bob@corvane.test");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().status, KeychainError::kStatusDuplicateItem);
    EXPECT_EQ(item.account, "anne@corvane.test");
    EXPECT_EQ(passwordOf(*keychain, "bob@corvane.test"), "bob's");
    EXPECT_EQ(passwordOf(*keychain, "anne@corvane.test"), "ann's");

    KeychainPasswordItem missing = account("nobody@corvane.test");
    // Renaming an account that has no item succeeds and creates nothing, so the service still
    // holds exactly the two items.
    EXPECT_TRUE(keychain->renameAccount(missing, "still-nobody@corvane.test"));
    EXPECT_EQ(session.itemsOfService("Corvane").size(), 2u);
}

TEST_F(SecretServiceKeychainTest, DeletingRemovesOnlyThatAccountAndAMissingOneIsNoError)
{
    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("a")));
    ASSERT_TRUE(keychain->savePassword(account("bob@corvane.test"), SecretString("b")));

    EXPECT_TRUE(keychain->deleteItem(account("ann@corvane.test")));
    // A second delete of the same account, or a delete with a differently cased account, succeeds
    // and removes nothing else.
    EXPECT_TRUE(keychain->deleteItem(account("ann@corvane.test")));
    EXPECT_TRUE(keychain->deleteItem(account("Bob@corvane.test")));

    EXPECT_THAT(accountsIn(*keychain), ElementsAre("bob@corvane.test"));
}

/** Every operation on a store that cannot be used: what it answers, and the log lines it left. */
void expectAnEmptyStoreThatSavesNothing(Keychain& keychain, const std::string& reason)
{
    std::vector<std::string> lines;
    LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });

    // Two rounds show that the unusable state is logged once, not on every call.
    for (int round = 0; round < 2; ++round) {
        EXPECT_THAT(accountsIn(keychain), IsEmpty());
        EXPECT_EQ(keychain.readPassword(account("ann@corvane.test")).error().kind, KeychainErrorKind::noPassword);
        EXPECT_TRUE(keychain.deleteItem(account("ann@corvane.test")));
        auto saved = keychain.savePassword(account("ann@corvane.test"), SecretString("a"));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().status, KeychainError::kStatusUnavailable);
    }
    // Across both rounds there is exactly one log line, and it must contain the reason the caller
    // expects.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr(reason));
}

TEST(SecretServiceKeychain, AMissingSecretServiceIsAnEmptyStoreWithOneLogLine)
{
    // Keyring::none starts no keyring daemon, so nothing owns the Secret Service name on the bus.
    SecretServiceSession session{SecretServiceSession::Keyring::none};
    auto keychain = makeSecretServiceKeychain();
    expectAnEmptyStoreThatSavesNothing(*keychain, "no Secret Service answers");
}

TEST_F(SecretServiceKeychainTest, ALockedKeyringIsAnEmptyStoreWithOneLogLineAndKeepsItsItems)
{
    ASSERT_TRUE(keychain->savePassword(account("ann@corvane.test"), SecretString("a")));
    session.lockDefaultKeyring();

    expectAnEmptyStoreThatSavesNothing(*keychain, "the default keyring is locked");

    // Locking hides the item from the keychain but does not remove it; the probe still finds the
    // one item.
    EXPECT_EQ(session.itemsOfService("Corvane").size(), 1u);
}

} // namespace
} // namespace vantrel::platform
