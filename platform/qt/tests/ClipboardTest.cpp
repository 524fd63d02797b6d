/*
 * Runs one set, read, replace and clear sequence against both the in-memory and the system
 * clipboard, so the two must behave alike.
 */
#include "Clipboard.h"

#include <gtest/gtest.h>

namespace {

// The literal is split because \x00 would take the following C as a hex digit, and \0 the
// following 7 as an octal one. The explicit length, 4 + 4 + 2 = 10, keeps the embedded zeros.
const QByteArray NuclideBytes("\x03\x00\x00\x00" "C\0s\0" "7\0", 10);

void PlaceAndReadBack(IClipboard& clipboard)
{
    clipboard.SetData({{{"Lumivane nuclide", NuclideBytes}, {"CF_OneOb", QByteArray("\x01\x02\x03\x04", 4)}},
                       QStringLiteral("Cs-137")});
    EXPECT_TRUE(clipboard.HasFormat("Lumivane nuclide"));
    EXPECT_EQ(clipboard.Data("Lumivane nuclide"), NuclideBytes);
    EXPECT_EQ(clipboard.Data("CF_OneOb")->size(), 4);
    EXPECT_FALSE(clipboard.HasFormat("CF_obStorage"));
    EXPECT_EQ(clipboard.Text(), "Cs-137");
    clipboard.SetText("plain"); // replaces everything
    EXPECT_FALSE(clipboard.HasFormat("Lumivane nuclide"));
    EXPECT_EQ(clipboard.Text(), "plain");
    clipboard.Clear();
    EXPECT_FALSE(clipboard.Text().has_value());
}

TEST(Clipboard, NamedFormatsBecomeMimeTypes)
{
    EXPECT_EQ(ClipboardMimeType("Lumivane nuclide"), "application/x-gammasuite-Lumivane%20nuclide");
    EXPECT_EQ(ClipboardMimeType("CF_OneOb").toStdString(), "application/x-gammasuite-CF_OneOb");
}

TEST(Clipboard, MemoryClipboardIsInstalledWhileItLives)
{
    {
        TMemoryClipboard fake;
        EXPECT_EQ(&Clipboard(), &fake);
        PlaceAndReadBack(Clipboard());
    }
    // With the fake destroyed, Clipboard() must fall back to the system one.
    EXPECT_NE(dynamic_cast<TSystemClipboard*>(&Clipboard()), nullptr);
}

TEST(Clipboard, SystemClipboardCarriesTheSameData)
{
    TSystemClipboard system;
    PlaceAndReadBack(system);
}

} // namespace
