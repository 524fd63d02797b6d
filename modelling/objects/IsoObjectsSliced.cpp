// The templates whose trees do not give their parameters back: the cone, the partly filled
// cistern and the exponential plate cut into slices, and the angle bar and the I-beam split into
// boxes wrapped in contamination films. Their parameters live in the template database.

#include "IsoObjects.h"
#include "IsoObjectsBuild.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace IsoBuild;

namespace {

// Upper end of the segment angle. SegmentAngleFromArea starts its search bracket with it, and the
// cistern stores exactly this value when it is full.
constexpr double TwoPi = 2 * std::numbers::pi;

// The cone and the cistern number their slices from 0, the exponential plate from 1.
QString Numbered(const QString& stem, int i)
{
    return stem + QString::number(i);
}

// Sets a slice count for one build and restores it when the build is refused.
template <typename Build> void BuildWithSlices(int& slices, int n, Build build)
{
    // The count is written before the build because CheckDimensions and Fill read the member, not
    // an argument. A build that succeeds keeps n as the new count; any exception puts the old
    // count back and is passed on unchanged.
    const int before = slices;
    slices = n;
    try {
        build();
    } catch (...) {
        slices = before;
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cone: air envelope (root) - n stacked outer slices, each holding its inner part(s).

void TCone::SetDimensions(double rUpper, double rBottom, double height, double t1, double t2)
{
    RUpper = rUpper;
    RBottom = rBottom;
    Height = height;
    T1 = t1;
    T2 = t2;
    // A second layer of zero thickness is not built: T2 = 0 gives one inner part per slice, any
    // other value two. SavePattern reads LayerCount too, to decide whether the second inner
    // material has to be checked. Nothing is refused here; CheckDimensions judges the stored
    // values.
    LayerCount = t2 == 0 ? 1 : 2;
}

// The names are stems: Fill appends the slice index to each of them, and SavePattern stores them
// without an index.
void TCone::SetNames(const QString& outerLayer, const QString& innerLayer1, const QString& innerLayer2)
{
    OuterLayer = outerLayer;
    InnerLayer1 = innerLayer1;
    InnerLayer2 = innerLayer2;
}

void TCone::BuildSample(TSample& root, int n)
{
    BuildWithSlices(Slices, n, [&] { TObjectTemplate::BuildSample(root); });
}

void TCone::CheckDimensions() const
{
    // Fill divides the difference of the radii by n - 1, so a single slice would divide by zero.
    Require(Slices >= 2, QStringLiteral("a cone needs at least 2 slices, not %1").arg(Slices));
    Require(Finite(RUpper, RBottom, Height, T1, T2) && RUpper > 0 && RBottom > 0 && Height > 0,
            QStringLiteral("the radii and the height must be greater than 0"));
    // Fill takes the layers off the radius of every slice, so the narrowest slice sets the limit.
    // Radii of 10 and 6 with T1 = 2 and T2 = 3 leave an innermost radius of 1 there.
    Require(T1 >= 0 && T2 >= 0 && T1 + T2 < std::min(RUpper, RBottom),
            QStringLiteral("the layers must be at least 0 and together thinner than the smaller radius"));
}

void TCone::Fill(TSample& root)
{
    const int n = Slices;
    const double dh = Height / n;
    // The step is spread over n - 1 gaps so that the first slice has exactly RBottom and the last
    // exactly RUpper. With RBottom = 10, RUpper = 6 and n = 5 the step is 1 and the radii are 10,
    // 9, 8, 7, 6. It is negative for a cone that widens upwards.
    const double dr = (RBottom - RUpper) / (n - 1);
    // Either end may be the wider one, so the envelope takes the larger radius.
    SetNode(root, QStringLiteral("Air"), sfCylinder, Height, std::max(RUpper, RBottom), 1.0, Air);
    for (int i = 0; i < n; ++i) {
        // Centre of slice i, measured from the middle of the cone. Height 10 in 5 slices gives -4,
        // -2, 0, 2, 4, with slice 0 at the bottom.
        const double z = (i + 0.5) * dh - Height / 2;
        const double r = RBottom - i * dr;
        TSample& outer = AddNode(root, Numbered(OuterLayer, i), sfCylinder, dh, r, 1.0, OuterMaterial);
        AtZ(outer, z);
        TSample& inner1 = AddNode(outer, Numbered(InnerLayer1, i), sfCylinder, dh, r - T1, 1.0, InnerMaterial1);
        // The inner part gets the same z as the slice that holds it: positions count from the
        // centre of the root, not from the parent node.
        AtZ(inner1, z);
        if (LayerCount == 2) {
            TSample& inner2 =
                AddNode(inner1, Numbered(InnerLayer2, i), sfCylinder, dh, r - T1 - T2, 1.0, InnerMaterial2);
            AtZ(inner2, z);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Segment of a circle

double SegmentAngleFromArea(double c)
{
    // Rounding of the volumes may put a full or empty fill a hair outside the interval.
    constexpr double slack = 1e-9 * TwoPi;
    // The argument c is theta - sin theta, which is twice the area of the segment divided by the
    // squared radius. It runs from 0 (empty) to 2 pi (full), and half a circle gives pi. A value
    // that is not finite is refused together with one beyond the slack.
    if (!std::isfinite(c) || c < -slack || c > TwoPi + slack)
        throw ETemplateError(
            QStringLiteral("The content does not fit the cistern: the segment would need %1 of at most 2 pi")
                .arg(c)
                .toStdString());
    // What is left of the rounding is cut off here, so that the root surely lies in the bracket
    // from 0 to 2 pi.
    c = std::clamp(c, 0.0, TwoPi);
    // f(theta) = theta - sin theta - c rises monotonically from -c at 0 to 2 pi - c at 2 pi. Newton
    // steps that leave the bracket, or meet a flat f, are replaced by bisection.
    double lo = 0, hi = TwoPi, theta = c;
    // The bracket lo to hi holds the root throughout, and each pass moves one end to the current
    // theta. The count only bounds the loop; the normal way out is one of the returns inside.
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double f = theta - std::sin(theta) - c;
        if (f == 0)
            return theta;
        (f < 0 ? lo : hi) = theta;
        // The slope vanishes at 0 and 2 pi, where a Newton step would divide by zero. Choosing lo
        // then fails the strict test below and leads to bisection.
        const double slope = 1 - std::cos(theta);
        double next = slope > 0 ? theta - f / slope : lo;
        // For c = 0.1 the first step starts at theta = 0.1 with f = -0.0998 and a slope of 0.0050,
        // and lands near 20, far outside the circle. The middle of 0.1 and 2 pi, about 3.19, is
        // tried instead. Written as a negation, the test also catches a step that is not a number.
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2;
        if (std::fabs(next - theta) <= 1e-14 * TwoPi || hi - lo <= 1e-14 * TwoPi)
            return next;
        theta = next;
    }
    return theta;
}

// Gives the central angle of the segment that a liquid of depth h fills in a circle of radius r.
// The result matches that of SegmentAngleFromArea, so either can feed the cistern.
double SegmentAngleFromDepth(double h, double r)
{
    // Outside 0 to 2 r the argument of acos would leave the range -1 to 1 and the result would not
    // be a number.
    if (!std::isfinite(h) || !std::isfinite(r) || r <= 0 || h < 0 || h > 2 * r)
        throw ETemplateError(QStringLiteral("The fill depth %1 cm does not fit the cistern (inside 0 to %2 cm)")
                                 .arg(h)
                                 .arg(2 * r)
                                 .toStdString());
    // Depth 0 gives 0, depth r gives pi and depth 2 r gives 2 pi.
    return 2 * std::acos(1 - h / r);
}

// ---------------------------------------------------------------------------------------------
// Cistern: air box (root) - n horizontal shell slabs, each holding its content (or air) slab.

void TPartlyFilledCistern::SetDimensions(bool byHeight, double height, double radius, double tWalls, double tCap1,
                                         double tCap2, double value)
{
    // The results are worked out in locals and the members written only at the end, so a refused
    // call leaves the cistern as it was. LoadPattern relies on this.
    const double r = radius - tWalls;
    const double length = height - (tCap1 + tCap2);
    if (!Finite(height, radius, tWalls, tCap1, tCap2, value) || height <= 0 || radius <= 0 || tWalls < 0 || r <= 0 ||
        tCap1 < 0 || tCap2 < 0 || length <= 0)
        Refuse(QStringLiteral("the walls must be at least 0 and leave an inside"));
    // The fill is a segment of this inner cylinder: its volume is r * r * length * (theta - sin
    // theta) / 2, used forwards for a given depth and inverted for a given volume.
    const double innerVolume = std::numbers::pi * r * r * length;
    double filledHeight = 0, angle = 0, contentVolume = 0;
    if (byHeight) {
        filledHeight = value;
        angle = SegmentAngleFromDepth(filledHeight, r);
        contentVolume = r * r * length * (angle - std::sin(angle)) / 2;
    } else {
        contentVolume = value;
        // Half of the inner volume gives pi here, so the angle is pi and the depth r * (1 - cos(pi
        // / 2)) = r. A volume beyond the inside is refused in this call, apart from rounding,
        // which the next line trims.
        angle = SegmentAngleFromArea(2 * contentVolume / (r * r * length));
        contentVolume = std::clamp(contentVolume, 0.0, innerVolume);
        // With less than 0.1 % of the inside left empty the depth is set to exactly 2 r. An inside
        // of 1000 with a content of 999.5 leaves 0.5, below the limit of 1, and counts as full to
        // the top.
        filledHeight = innerVolume * 0.001 > innerVolume - contentVolume ? 2 * r : r * (1 - std::cos(angle / 2));
    }
    // Keeps the angle in step with a depth that was set to the full diameter.
    if (filledHeight == 2 * r)
        angle = TwoPi;
    TSimpleCylinder::SetDimensions(height, radius, tWalls, tCap1, tCap2);
    InnerVolume = innerVolume;
    ContentVolume = contentVolume;
    FilledHeight = filledHeight;
    SegmentAngle = angle;
    FillFraction = contentVolume / innerVolume;
}

void TPartlyFilledCistern::BuildSample(TSample& root, int n)
{
    BuildWithSlices(Slices, n, [&] { TObjectTemplate::BuildSample(root); });
}

void TPartlyFilledCistern::CheckDimensions() const
{
    Require(Slices >= 1, QStringLiteral("a cistern needs at least 1 slice, not %1").arg(Slices));
    // The base check comes first, so that Radius - TWalls is known to be positive when the depth
    // is compared with the inner diameter.
    TSimpleCylinder::CheckDimensions();
    const double r = Radius - TWalls;
    Require(Finite(FilledHeight) && FilledHeight >= 0 && FilledHeight <= 2 * r,
            QStringLiteral("the fill depth %1 cm does not fit the inside (0 to %2 cm)").arg(FilledHeight).arg(2 * r));
}

void TPartlyFilledCistern::Fill(TSample& root)
{
    // The cistern lies along x, and its round section is replaced by n flat boxes stacked along z.
    // Box sizes are passed in the order z, x, y.
    const int n = Slices;
    const double r = Radius - TWalls;
    // The shell and the inside are each divided into n slabs of their own: outer radius 10, inner
    // radius 9 and n = 6 give steps of 3.33 and 3.
    const double d = 2 * Radius / n;
    const double dIn = 2 * r / n;
    const double length = Height - (TCap1 + TCap2);
    // Width of a circle at a given depth below its rim. Radius 10 at depth 2.5 gives 2 * sqrt(100
    // - 56.25) = 13.2. The max keeps rounding at the rim from putting a negative number under the
    // root.
    const auto chord = [](double radius, double depth) {
        return 2 * std::sqrt(std::max(0.0, radius * radius - (radius - depth) * (radius - depth)));
    };
    SetNode(root, QStringLiteral("Air"), sfBox, 2 * Radius, Height, 2 * Radius, Air);
    int filled = -1;
    for (int i = 0; i < n; ++i) {
        const double m = i + 0.5;
        TSample& shell = AddNode(root, Numbered(BarrelName, i), sfBox, d, Height, chord(Radius, m * d), BarrelMaterial);
        AtZ(shell, m * d - Radius);
        // A slab holds content when its centre is at or below the fill level, so the level is
        // rounded to whole slabs. With r = 10, n = 4 and a depth of 10 the centres 2.5 and 7.5 are
        // filled, 12.5 and 17.5 are air.
        const bool content = m * dIn <= FilledHeight;
        if (content)
            ++filled;
        TSample& inner = AddNode(shell, Numbered(ContentName, i), sfBox, dIn, length, chord(r, m * dIn),
                                 content ? ContentMaterial : Air);
        AtZ(inner, m * dIn - r);
        // Unequal end caps push the inside off centre along x: TCap1 = 1 and TCap2 = 3 move it by
        // +1, so TCap1 is the cap at the +x end.
        inner.MoveBy(static_cast<float>((TCap2 - TCap1) / 2), 0, 0);
    }
    // Index, from 0, of the topmost slab with content; the -1 of a cistern without a filled slab
    // becomes 0.
    SliceN = std::max(filled, 0);
}

// ---------------------------------------------------------------------------------------------
// Exponential plate: the plate (root, air) - n slices along z named from 1.

void TExpPlate::SetDimensions(double height, double radius)
{
    Height = height;
    Radius = radius;
}

// Inverts ActivityRatio for the current Height, so the dimensions have to be set first. The
// falling ratio is exp(-alpha * Height), the rising one is 1 minus that. For Height = 2 a falling
// ratio of 0.5 gives alpha = 0.693 / 2 = 0.347.
double TExpPlate::SetActivityRatio(bool rising, double ratio)
{
    double a = 0;
    // These limits keep the logarithms below from a negative argument. The other side stays open:
    // a falling ratio above 1 or a rising one below 0 gives a negative alpha.
    if (!std::isfinite(ratio) || (rising && ratio > 1) || (!rising && ratio < 0))
        Refuse(QStringLiteral("the activity ratio %1 is impossible for a %2 profile (it must lie %3)")
                   .arg(ratio)
                   .arg(rising ? QStringLiteral("rising") : QStringLiteral("falling"))
                   .arg(rising ? QStringLiteral("at or below 1") : QStringLiteral("at or above 0")));
    // Without a thickness there is nothing to divide by, so alpha is 0. The end values, 1 for
    // rising and 0 for falling, would need the logarithm of 0 and get alpha = 1 instead.
    if (Height <= 0)
        a = 0;
    else if (rising)
        a = ratio == 1 ? 1.0 : -std::log(1 - ratio) / Height;
    else
        a = ratio == 0 ? 1.0 : -std::log(ratio) / Height;
    increase = rising;
    alpha = a;
    return alpha;
}

double TExpPlate::ActivityRatio() const
{
    const double e = std::exp(-alpha * Height);
    return increase ? 1 - e : e;
}

void TExpPlate::BuildSample(TSample& root, int n)
{
    BuildWithSlices(Slices, n, [&] { TObjectTemplate::BuildSample(root); });
}

void TExpPlate::CheckDimensions() const
{
    Require(Slices >= 1, QStringLiteral("a plate needs at least 1 slice, not %1").arg(Slices));
    Require(Finite(Height, Radius) && Height > 0 && Radius > 0,
            QStringLiteral("the thickness and the radius must be greater than 0"));
}

// All slices are alike in size and material; alpha and increase do not enter the tree.
void TExpPlate::Fill(TSample& root)
{
    const int n = Slices;
    SetNode(root, Name, sfCylinder, Height, Radius, 1.0, Air);
    for (int i = 0; i < n; ++i) {
        TSample& slice = AddNode(root, Numbered(Name, i + 1), sfCylinder, Height / n, Radius, 1.0, PlateMaterial);
        AtZ(slice, (i + 0.5) * Height / n - Height / 2);
    }
    // SavePattern stores this count, and LoadPattern puts it back into Slices.
    NPlates = n;
}

// ---------------------------------------------------------------------------------------------
// Angle bar: air box (root) - film and body of the bottom flange (1), the side flange (2) and the
// corner block (0).

void TCorner::SetDimensions(double height, double thickness, double length1, double length2)
{
    Height = height;
    Thickness = thickness;
    Length1 = length1;
    Length2 = length2;
}

void TCorner::SetNames(const QString& cornerName, const QString& contaminationName)
{
    CornerName = cornerName;
    ContaminationName = contaminationName;
}

void TCorner::CheckDimensions() const
{
    Require(Finite(Height, Thickness, Length1, Length2) && Height > 0 && Thickness > 0,
            QStringLiteral("the length and the thickness must be greater than 0"));
    // The flanges are w - t and h - t long beside the corner block, so both differences must be
    // positive.
    Require(Thickness < Length1 && Thickness < Length2,
            QStringLiteral("the thickness must be less than both sides of the profile"));
}

void TCorner::Fill(TSample& root)
{
    // The bar lies along x; w is its extent in y and h its extent in z.
    const double l = Height, t = Thickness, w = Length1, h = Length2;
    const double delta = FilmThickness(t);
    const auto place = [](TSample& node, double y, double z) { node.MoveBy(0, static_cast<float>(y), static_cast<float>(z)); };
    SetNode(root, QStringLiteral("Air"), sfBox, h, l, w, Air);
    const QString one = QStringLiteral("1"), two = QStringLiteral("2"), zero = QStringLiteral("0");

    TSample& film1 = AddNode(root, ContaminationName + one, sfBox, t, l, w - t, CornerMaterial);
    place(film1, t / 2, (t - h) / 2);
    // The body is as long in y as its film but sits delta / 2 nearer the corner. That leaves film
    // at the free end and lets the metal of flange and corner meet without film between them. With
    // w = 10, t = 2 and delta = 0.2 the body runs from -3.1 to 4.9 and the corner body from -4.9
    // to -3.1.
    TSample& body1 = AddNode(film1, CornerName + one, sfBox, t - delta, l - delta, w - t, CornerMaterial);
    place(body1, (t - delta) / 2, (t - h) / 2);

    TSample& film2 = AddNode(root, ContaminationName + two, sfBox, h - t, l, t, CornerMaterial);
    place(film2, (t - w) / 2, t / 2);
    // The same shift towards the corner, here along z.
    TSample& body2 = AddNode(film2, CornerName + two, sfBox, h - t, l - delta, t - delta, CornerMaterial);
    place(body2, (t - w) / 2, (t - delta) / 2);

    TSample& film0 = AddNode(root, ContaminationName + zero, sfBox, t, l, t, CornerMaterial);
    place(film0, (t - w) / 2, (t - h) / 2);
    TSample& body0 = AddNode(film0, CornerName + zero, sfBox, t - delta, l - delta, t - delta, CornerMaterial);
    place(body0, (t - w) / 2, (t - h) / 2);
}

// ---------------------------------------------------------------------------------------------
// I-beam: air box (root) - film and body of the top flange (1), the web (2), the bottom flange (3).

void TDoubleTShape::SetDimensions(double w1, double w2, double w3, double h1, double h2, double h3, double l)
{
    W1 = w1;
    W2 = w2;
    W3 = w3;
    H1 = h1;
    H2 = h2;
    H3 = h3;
    L = l;
}

void TDoubleTShape::SetNames(const QString& dtShapeName, const QString& contaminationName)
{
    DTShapeName = dtShapeName;
    ContaminationName = contaminationName;
}

void TDoubleTShape::CheckDimensions() const
{
    Require(Finite(W1, W2, W3, H1, H2, H3, L), QStringLiteral("every size must be a number"));
    // Must be the same delta as in Fill, or the check would not cover the sizes built there. The
    // sizes are tested for being finite first, because std::min gives no useful answer with NaN.
    const double delta = FilmThickness(std::min({W1, W2, W3}));
    // Fill takes delta off the widths, the length and the flange heights, and each result has to
    // stay positive.
    Require(std::min({W1, W2, W3, H1, H2, H3, L}) > delta,
            QStringLiteral("every width, height and the length must be greater than the film thickness"));
}

void TDoubleTShape::Fill(TSample& root)
{
    const double delta = FilmThickness(std::min({W1, W2, W3}));
    SetNode(root, QStringLiteral("Air"), sfBox, H1 + H2 + H3, L, std::max({W1, W2, W3}), Air);
    struct TPart
    {
        const char* Number;
        double Width, Height, BodyHeight, Z;
    };
    // The parts are stacked without gaps around the middle of the total height. H1 = 1, H2 = 8 and
    // H3 = 3 give centres of 5.5, 1 and -4.5, so the top flange fills 5 to 6, the web -3 to 5 and
    // the bottom flange -6 to -3.
    const TPart parts[] = {
        {"1", W1, H1, H1 - delta, (H2 + H3) / 2},
        {"2", W2, H2, H2 + delta, (H3 - H1) / 2}, // the web's body reaches delta / 2 into each flange
        {"3", W3, H3, H3 - delta, -(H1 + H2) / 2},
    };
    for (const TPart& p : parts) {
        const QString number = QString::fromLatin1(p.Number);
        TSample& film = AddNode(root, ContaminationName + number, sfBox, p.Height, L, p.Width, BeamMaterial);
        AtZ(film, p.Z);
        TSample& body =
            AddNode(film, DTShapeName + number, sfBox, p.BodyHeight, L - delta, p.Width - delta, BeamMaterial);
        AtZ(body, p.Z);
    }
}
