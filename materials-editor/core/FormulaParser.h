#pragma once
// Chemical formulas: "H2O", "NaCl", "CaCO3", "Ca(OH)2", "(C2H4)n"-free sum formulas. A capital
// letter starts an element symbol and lower-case letters continue it; a number after a symbol or a
// closing parenthesis multiplies it (1 when absent); parentheses nest. An element named more than
// once adds its counts (CH3COOH is C2H4O2).

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TElement;

struct TFormulaPart {
    QString Symbol;
    double Count = 0;
};

struct TParsedFormula {
    std::vector<TFormulaPart> Parts; // in order of first appearance, counts summed
    QString Error;                   // empty when the text is a formula
    bool Ok() const { return Error.isEmpty(); }
};

// Reads the text; Error says what is wrong (in English) and Parts is then empty.
TParsedFormula ParseFormula(const QString& text);

// The element of a symbol with its atomic mass (g/mol); a null element when the database has no
// such element.
struct TFoundElement {
    std::unique_ptr<TElement> Element;
    double AtomicMass = 0;
};
using TElementBySymbol = std::function<TFoundElement(const QString& symbol)>;

struct TFormulaComposition {
    std::vector<std::unique_ptr<TElement>> Elements; // by atomic number, mass fractions summing to 1
    double MolecularMass = 0;                        // g/mol
    QStringList Missing;                             // symbols the database does not know
    QString Error;                                   // a text that is no formula
    bool Ok() const { return Error.isEmpty() && Missing.isEmpty() && !Elements.empty(); }
};

// Mass fractions and molecular mass of a formula. With unknown symbols (Missing) or a parse error
// no elements are returned: a composition that leaves out part of the formula would be wrong.
TFormulaComposition ComposeFormula(const QString& text, const TElementBySymbol& lookup);
