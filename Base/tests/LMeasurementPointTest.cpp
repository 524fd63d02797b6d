/*
 * Checks a named measurement point with side and coordinates in its three stored forms, JSON text,
 * binary stream and a key line in a spectrum's text, and then a list of such points. The spectrum
 * form carries the JSON text as its value, so both share the same rules for what is accepted. A
 * recurring rule is that a load which cannot finish leaves the point as it was. The list holds
 * copies and reports a bad index by an exception without changing.
 */
#include "LMeasurementPoint.h"

#include "BinaryStream.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TMeasurementPoint point(const QString& name, const QString& side, double x, double y, double z)
{
    TMeasurementPoint p(name);
    p.SetSide(side);
    p.SetX(x);
    p.SetY(y);
    p.SetZ(z);
    return p;
}

TEST(MeasurementPoint, JsonTextKeepsMemberOrderAndRoundTrips)
{
    const TMeasurementPoint p = point("P1", "Left", 1, 2.5, -3);
    const QString text = p.SaveToString();
    // Position is an array of one-member objects, which fixes the order X, Y, Z; whole numbers are
    // written with a decimal part.
    EXPECT_EQ(text, R"({"Name":"P1","Position":[{"X":1.0},{"Y":2.5},{"Z":-3.0}],"Side":"Left"})");
    TMeasurementPoint back;
    back.LoadFromString(text);
    EXPECT_EQ(back, p);

    const TMeasurementPoint cyrillic = point(u8"Точка №2", u8"Слева", 0.1, 1e-9, 12345.678);
    EXPECT_TRUE(cyrillic.SaveToString().contains(u8"Точка №2")); // not escaped
    back.LoadFromString(cyrillic.SaveToString());
    EXPECT_EQ(back, cyrillic);
}

TEST(MeasurementPoint, LoadFromStringChangesOnlyWhatTheTextHolds)
{
    const TMeasurementPoint start = point("P0", "Left", 7, 8, 9);
    struct Case {
        const char* text;
        TMeasurementPoint expected;
    };
    // The name decides: without it nothing is taken, even if side and position are complete. Text
    // that is not a JSON object is passed over without an error.
    const Case cases[] = {
        {R"({"Name":"P2","Position":[{"X":1},{"Y":2},{"Z":3}]})", point("P2", "Left", 1, 2, 3)}, // side kept
        {R"({"Side":"Right","Position":[{"X":1},{"Y":2},{"Z":3}]})", start},                     // no name
        {"not json at all", start},
        {R"([1, 2, 3])", start},
        {"", start},
    };
    for (const Case& c : cases) {
        TMeasurementPoint p = start;
        p.LoadFromString(c.text);
        EXPECT_EQ(p, c.expected) << c.text;
    }
}

TEST(MeasurementPoint, IncompletePositionIsAnErrorAndChangesNothing)
{
    const TMeasurementPoint start = point("P0", "Left", 7, 8, 9);
    // Once there is a name, the position must be an array with X, Y and Z in that order, all
    // numbers. The cases are: absent, too short, wrong order, text for a number, and an object for
    // the array.
    for (const char* text : {
             R"({"Name":"P2","Side":"Top"})",
             R"({"Name":"P2","Position":[{"X":1},{"Y":2}]})",
             R"({"Name":"P2","Position":[{"X":1},{"Z":2},{"Y":3}]})",
             R"({"Name":"P2","Position":[{"X":1},{"Y":"two"},{"Z":3}]})",
             R"({"Name":"P2","Position":{"X":1}})",
         }) {
        TMeasurementPoint p = start;
        EXPECT_THROW(p.LoadFromString(text), EMeasurementPointError) << text;
        // The new name P2 must not remain, so the position has to be checked before anything is
        // stored.
        EXPECT_EQ(p, start) << text;
    }
}

TEST(MeasurementPoint, StreamFormCarriesNameAndCoordinatesOnly)
{
    const TMeasurementPoint p = point(u8"Ø-7", "Left", 1, -2, 3.5);
    TMemoryStream stream;
    p.SaveToStream(stream);
    // A 4-byte length, three UTF-16 characters of 2 bytes and three 8-byte doubles: 34 bytes.
    EXPECT_EQ(stream.Size(), 4 + 3 * 2 + 3 * 8);
    // Writing left the position at the end, so reading needs a rewind.
    stream.Seek(0);
    TMeasurementPoint back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back, point(u8"Ø-7", "", 1, -2, 3.5));

    // A stream that ends inside the coordinates changes nothing.
    stream.Data().resize(stream.Data().size() - 4);
    stream.Seek(0);
    TMeasurementPoint untouched = point("Keep", "Side", 4, 5, 6);
    // Of 34 bytes 30 are left: name, X and Y are whole and Z is cut in half. The name read first
    // must therefore not be stored until Z has been read.
    EXPECT_THROW(untouched.LoadFromStream(stream), EStreamError);
    EXPECT_EQ(untouched, point("Keep", "Side", 4, 5, 6));
}

TEST(MeasurementPoint, ReadFromSpectrumText)
{
    const TMeasurementPoint start = point("P0", "Left", 7, 8, 9);
    const QString json = R"({"Name":"P3","Position":[{"X":1},{"Y":2},{"Z":3}],"Side":"Top"})";
    // Long enough to show that the value is read to the end of its line and not cut at 255
    // characters.
    const QString longName(300, u'N');
    const QString longJson = point(longName, "S", 1, 1, 1).SaveToString();
    struct Case {
        QString text;
        TMeasurementPoint expected;
    };
    // The value ends at the line break or the end of the text. A null character ends the text as
    // well, so in the last case the key behind it is not found.
    const Case cases[] = {
        {"SHIFR=1\r\nGEOMETRY=Marinelli\r\n", start},                                  // no key
        {"SHIFR=1\r\nPOINTOFMEASUREMENT=\r\nGEOMETRY=x\r\n", start},                   // empty value
        {"SHIFR=1\r\nPOINTOFMEASUREMENT=" + json + "\r\nGEOMETRY=x\r\n", point("P3", "Top", 1, 2, 3)},
        {"POINTOFMEASUREMENT=" + json, point("P3", "Top", 1, 2, 3)},                   // at the end
        {"POINTOFMEASUREMENT=" + longJson + "\r\n", point(longName, "S", 1, 1, 1)},   // read whole
        {QString("A=1\r\n") + QChar(u'\0') + "POINTOFMEASUREMENT=" + json, start},    // behind the end
    };
    for (const Case& c : cases) {
        TMeasurementPoint p = start;
        p.ReadFromSpectrumText(c.text);
        EXPECT_EQ(p, c.expected) << c.text.left(60).toStdString();
    }
}

TEST(MeasurementPoint, ReadFromSpectrumOnlyForNativeText)
{
    const QString text = "POINTOFMEASUREMENT={\"Name\":\"P3\",\"Position\":[{\"X\":1},{\"Y\":2},{\"Z\":3}]}\r\n";
    for (TSpType type : {stSPEX, stSpe, stWSP, stN42, stUnknown}) {
        TMeasurementPoint p("P0");
        p.ReadFromSpectrum(text, type);
        // For the other types the text is left unread, even though it holds a valid key line.
        EXPECT_EQ(p.Name(), type == stSPEX || type == stSpe ? "P3" : "P0") << int(type);
    }
}

TEST(MeasurementPointList, LookupsAreExactAndSetKeepsTheSide)
{
    TMeasurementPointList list;
    TMeasurementPoint p1 = point("P1", "Left", 1, 2, 3);
    list.Add(p1);
    list.Add(point("P1", "Right", 4, 5, 6));
    list.Add(point("P2", "Top", 0, 0, 0));
    p1.SetName("changed"); // the list holds its own copy
    EXPECT_EQ(list.GetMeasPoint(0).Name(), "P1");

    EXPECT_EQ(list.IndexByName("P1"), 0);
    EXPECT_EQ(list.IndexByName("p1"), -1);
    // With a side given both must match, which picks the second P1; without one, the first point
    // of that name is returned.
    EXPECT_EQ(list.IndexByName("P1", "Right"), 1);
    EXPECT_EQ(list.IndexByName("P2", "Left"), -1);
    // The pointer leads to the list's own element, not to a copy.
    EXPECT_EQ(list.POMByName("P1", "Right"), &list.GetMeasPoint(1));
    EXPECT_EQ(list.POMByName("P3"), nullptr);

    list.SetMeasPoint(2, point("P9", "Bottom", 7, 8, 9));
    // Name and coordinates are replaced, but the side stays Top although the new point says
    // Bottom.
    EXPECT_EQ(list.GetMeasPoint(2), point("P9", "Top", 7, 8, 9));

    // The "stale" entry must disappear: filling replaces the contents. Repeated names are kept, so
    // positions match the list's indices.
    QStringList names{"stale"}, sides;
    list.FillNames(names);
    list.FillSides(sides);
    EXPECT_EQ(names, (QStringList{"P1", "P1", "P9"}));
    EXPECT_EQ(sides, (QStringList{"Left", "Right", "Top"}));

    const TMeasurementPointList copy(list);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetMeasPoint(0).Side(), "Right");
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.ToJson().size(), 3u);
    EXPECT_EQ(copy.ToJson()[0]["Name"], "P1");
}

TEST(MeasurementPointList, IndexErrorsLeaveTheListAlone)
{
    TMeasurementPointList list;
    list.Add(point("P1", "Left", 1, 2, 3));
    // With one point in the list these are the nearest indices outside the range on either side.
    for (int bad : {-1, 1}) {
        try {
            list.Delete(bad);
            // Reached only if Delete did not throw; the try block is used because the message text
            // is checked too.
            ADD_FAILURE() << bad;
        } catch (const EMeasurementPointError& e) {
            EXPECT_STREQ(e.what(), "Index out of bounds");
        }
        EXPECT_THROW(list.GetMeasPoint(bad), EMeasurementPointError);
        EXPECT_THROW(list.SetMeasPoint(bad, TMeasurementPoint()), EMeasurementPointError);
    }
    EXPECT_EQ(list.Count(), 1);
}

} // namespace
