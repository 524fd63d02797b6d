/*
 * Reads ENDL text files into tables and finds them again by element, reaction and property. Read
 * walks through the file table by table: two header lines, data rows in 11-character fields, then
 * a closing row. It decodes the fields with EndlNumber and keeps only the wanted tables. Find and
 * FindAll return pointers into that store, so the EndlFile must outlive them. The last two
 * functions map EADL subshell designators to shell indices.
 */
#include "EndlTables.h"

#include "XcomTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

namespace photondata {

// Rewrites a Fortran-style field into a form std::from_chars accepts. A blank field counts as 0;
// anything left over after the number throws.
double EndlNumber(std::string_view field)
{
    std::string s;
    for (char c : field)
        if (c != ' ')
            s.push_back(c);
    if (s.empty())
        return 0.0;
    // The exponent sign is the last '+' or '-' after the first character.
    std::size_t sign = std::string::npos;
    // Searches from the end and stops before index 0, so a leading minus is not taken for an
    // exponent: "-1.5+2" becomes "-1.5e+2", that is -150. A sign that already follows e or E is
    // left alone.
    for (std::size_t k = s.size() - 1; k > 0; --k)
        if ((s[k] == '+' || s[k] == '-') && s[k - 1] != 'e' && s[k - 1] != 'E') {
            sign = k;
            break;
        }
    if (sign != std::string::npos)
        s.insert(sign, "e");
    // std::from_chars does not accept a leading plus.
    if (s[0] == '+')
        s.erase(0, 1);
    if (s[0] == '.' || (s[0] == '-' && s.size() > 1 && s[1] == '.'))
        s.insert(s[0] == '-' ? 1 : 0, "0");
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        throw EPhotonSourceError("'" + std::string(field) + "' is not an ENDL number");
    return value;
}

EndlFile EndlFile::Read(const std::filesystem::path& file, std::span<const int> elements,
                        std::span<const int> reactions)
{
    std::ifstream in(file);
    if (!in)
        throw EPhotonSourceError("ENDL file " + file.string() +
                                 " cannot be opened (Debian package pymca-data)");
    EndlFile result;
    std::string line1, line2, row;
    long lineNumber = 0;
    // Builds the exception for the caller to throw; lineNumber is captured by reference, so the
    // message names the line reached by then.
    const auto fail = [&](const std::string& what) {
        return EPhotonSourceError("ENDL file " + file.string() + " line " + std::to_string(lineNumber) +
                                  ": " + what);
    };
    while (std::getline(in, line1)) {
        ++lineNumber;
        // Blank lines are tolerated only between tables.
        if (line1.find_first_not_of(" \r") == std::string::npos)
            continue;
        if (!std::getline(in, line2))
            throw fail("a table header is cut short");
        ++lineNumber;
        // These lengths cover the fixed columns cut out below; X1 needs 32 characters and has its
        // own check.
        if (line1.size() < 6 || line2.size() < 8)
            throw fail("a table header is too short");
        EndlTable table;
        try {
            // The field holds Z times 1000, so 82000 gives 82; the division drops the last three
            // digits.
            table.Z = std::stoi(line1.substr(0, 6)) / 1000;
            table.C = std::stoi(line2.substr(0, 2));
            table.I = std::stoi(line2.substr(2, 3));
            const std::string s = line2.substr(5, 3);
            table.S = s.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(s);
            table.X1 = line2.size() >= 32 ? EndlNumber(std::string_view(line2).substr(21, 11)) : 0.0;
        } catch (const std::logic_error&) {
            throw fail("a table header does not hold numbers where they belong");
        }
        const bool wanted = std::find(elements.begin(), elements.end(), table.Z) != elements.end() &&
                            std::find(reactions.begin(), reactions.end(), table.C) != reactions.end();
        bool closed = false;
        while (std::getline(in, row)) {
            ++lineNumber;
            // The closing row has a 1 in column 72 and only spaces before it. It must be
            // recognised before the row is split into numbers.
            if (row.size() >= 72 && row[71] == '1' && row.find_first_not_of(' ') == 71) {
                closed = true;
                break;
            }
            // Rows of unwanted tables are still read, since only the closing row shows where the
            // next header begins.
            if (!wanted)
                continue;
            std::vector<double> values;
            // For a row of blanks npos + 1 wraps to 0 and the row stays empty, so users should
            // check its size.
            const std::size_t end = row.find_last_not_of(" \r") + 1;
            // The last field may be shorter: 25 characters give fields of 11, 11 and 3.
            for (std::size_t k = 0; k < end && k + 1 <= end; k += 11)
                values.push_back(
                    EndlNumber(std::string_view(row).substr(k, std::min<std::size_t>(11, end - k))));
            table.Rows.push_back(std::move(values));
        }
        if (!closed)
            throw fail("the last table is not closed");
        if (wanted)
            result.FTables.push_back(std::move(table));
    }
    return result;
}

// First match in file order, or null. A negative X1 matches any table; otherwise X1 must be
// exactly equal.
const EndlTable* EndlFile::Find(int Z, int C, int I, double X1) const
{
    for (const EndlTable& t : FTables)
        if (t.Z == Z && t.C == C && t.I == I && (X1 < 0.0 || t.X1 == X1))
            return &t;
    return nullptr;
}

std::vector<const EndlTable*> EndlFile::FindAll(int Z, int C, int I) const
{
    std::vector<const EndlTable*> out;
    for (const EndlTable& t : FTables)
        if (t.Z == Z && t.C == C && t.I == I)
            out.push_back(&t);
    return out;
}

// The position in EadlSubshell is the subshell index, 0 to 27; -1 means the designator is not
// listed.
int SubshellOfEadl(int designator)
{
    for (int k = 0; k < 28; ++k)
        if (EadlSubshell[k] == designator)
            return k;
    return -1;
}

// Extends SubshellOfEadl by one shell: designator 58 becomes 28, just past the 28 subshells of
// that table.
int XraylibShellOfEadl(int designator)
{
    constexpr int EadlQ1 = 58, XraylibQ1 = 28;
    return designator == EadlQ1 ? XraylibQ1 : SubshellOfEadl(designator);
}

} // namespace photondata
