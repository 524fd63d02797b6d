/*
 * Parses a chemical formula by recursive descent and turns it into mass fractions. ParseFormula
 * runs a TReader over the trimmed text and gets symbols with summed counts. ComposeFormula passes
 * each symbol to the caller's lookup, weighs it by its atomic mass and divides by the total. A
 * parse error or an unknown symbol ends the work before fractions are formed.
 */
#include "FormulaParser.h"

#include "LMaterials.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

bool IsUpper(QChar c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(QChar c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(QChar c) { return c >= '0' && c <= '9'; }

// Nested calls of Group share FPos and FError, so a reader serves one pass over one text.
class TReader {
public:
    explicit TReader(const QString& text) : FText(text) {}

    // A group up to a closing parenthesis (nested) or the end.
    bool Group(std::vector<TFormulaPart>& out, int depth)
    {
        while (FPos < FText.size()) {
            const QChar c = FText[FPos];
            // The parenthesis is not consumed here: the call that opened the group steps over it.
            // At depth 0 nobody opened one.
            if (c == ')') {
                if (depth == 0)
                    return Fail(QStringLiteral("a closing parenthesis without an opening one"));
                return true;
            }
            std::vector<TFormulaPart> item;
            if (c == '(') {
                ++FPos;
                if (!Group(item, depth + 1))
                    return false;
                if (FPos >= FText.size())
                    return Fail(QStringLiteral("a parenthesis is not closed"));
                ++FPos; // ')'
                if (item.empty())
                    return Fail(QStringLiteral("empty parentheses"));
            } else if (IsUpper(c)) {
                QString symbol(c);
                ++FPos;
                // Any run of lower-case letters joins the symbol, so "Xyz" parses as one. Whether
                // such an element exists is left to the lookup in ComposeFormula.
                while (FPos < FText.size() && IsLower(FText[FPos]))
                    symbol += FText[FPos++];
                item.push_back({symbol, 1});
            } else if (IsLower(c)) {
                return Fail(QStringLiteral("an element symbol begins with a capital letter (at \"%1\")")
                                .arg(FText.mid(FPos)));
            } else if (IsDigit(c)) {
                return Fail(FPos == 0 ? QStringLiteral("a formula may not begin with a digit")
                                      : QStringLiteral("a number without an element before it"));
            } else {
                return Fail(QStringLiteral("'%1' is not allowed in a formula (A-Z, a-z, 0-9, parentheses)")
                                .arg(c));
            }
            double count = 1;
            if (FPos < FText.size() && IsDigit(FText[FPos])) {
                const int start = FPos;
                while (FPos < FText.size() && IsDigit(FText[FPos]))
                    ++FPos;
                bool ok = false;
                count = FText.mid(start, FPos - start).toDouble(&ok);
                if (!ok || count <= 0)
                    return Fail(QStringLiteral("a count must be a positive whole number"));
            }
            // In "Ca(OH)2" the item holds O 1 and H 1 and count is 2, so out gains O 2 and H 2.
            // Nested groups multiply level by level on the way out.
            for (const TFormulaPart& p : item)
                Add(out, {p.Symbol, p.Count * count});
        }
        if (depth > 0)
            return Fail(QStringLiteral("a parenthesis is not closed"));
        return true;
    }

    int Position() const { return FPos; }
    const QString& Error() const { return FError; }

    static void Add(std::vector<TFormulaPart>& out, const TFormulaPart& part)
    {
        // Merging here keeps symbols unique and in order of first appearance; CH3COOH gives C 2, H
        // 4, O 2.
        for (TFormulaPart& p : out)
            if (p.Symbol == part.Symbol) {
                p.Count += part.Count;
                return;
            }
        out.push_back(part);
    }

private:
    bool Fail(const QString& message)
    {
        FError = message;
        return false;
    }

    // A reference, so the text must outlive the reader.
    const QString& FText;
    int FPos = 0;
    QString FError;
};

} // namespace

TParsedFormula ParseFormula(const QString& text)
{
    TParsedFormula result;
    const QString formula = text.trimmed();
    if (formula.isEmpty()) {
        result.Error = QStringLiteral("the formula is empty");
        return result;
    }
    TReader reader(formula);
    std::vector<TFormulaPart> parts;
    if (!reader.Group(parts, 0)) {
        result.Error = reader.Error();
        return result;
    }
    result.Parts = std::move(parts);
    return result;
}

TFormulaComposition ComposeFormula(const QString& text, const TElementBySymbol& lookup)
{
    TFormulaComposition result;
    const TParsedFormula parsed = ParseFormula(text);
    if (!parsed.Ok()) {
        result.Error = parsed.Error;
        return result;
    }
    std::vector<std::unique_ptr<TElement>> elements;
    double mass = 0;
    for (const TFormulaPart& part : parsed.Parts) {
        TFoundElement found = lookup(part.Symbol);
        std::unique_ptr<TElement> element = std::move(found.Element);
        if (!element || element->Number() <= 0 || !(found.AtomicMass > 0)) {
            result.Missing << part.Symbol;
            // The loop goes on after an unknown symbol so that Missing names them all.
            continue;
        }
        const double m = part.Count * found.AtomicMass;
        // The part holds a mass until the total is known. For H2O with 1.008 and 15.999, 2.016 and
        // 15.999 are later divided by 18.015, giving about 0.1119 and 0.8881.
        element->SetPart(m);
        mass += m;
        elements.push_back(std::move(element));
    }
    // Leaving here also keeps a partial mass out of the division and the result.
    if (!result.Missing.isEmpty())
        return result;
    for (auto& e : elements)
        e->SetPart(e->Part() / mass);
    std::sort(elements.begin(), elements.end(),
              [](const auto& a, const auto& b) { return a->Number() < b->Number(); });
    result.Elements = std::move(elements);
    result.MolecularMass = mass;
    return result;
}
