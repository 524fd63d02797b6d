#pragma once
// Values of the ANSI N42.42 instrument-data XML files (2006 and 2011 editions), read through
// pugixml: element lookup by local name, XML Schema durations and date-times, channel counts and
// calibration coefficients.

#include "DateTimeFormat.h"

#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace n42 {

// The element's name without a namespace prefix ("n42:Spectrum" -> "Spectrum").
std::string_view LocalName(const pugi::xml_node& node);
// The first direct child element with that local name (an empty node when none).
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName);
// An attribute looked up by local name (an empty attribute when absent), and its value.
pugi::xml_attribute FindAttribute(const pugi::xml_node& node, std::string_view localName);
inline std::string_view Attribute(const pugi::xml_node& node, std::string_view localName)
{
    return FindAttribute(node, localName).value();
}
// The element's text (its first text or CDATA child; empty when none).
std::string_view Text(const pugi::xml_node& node);

// Parses the whole document; a document that does not parse raises ESpectraReaderError naming
// fileName with the parser's description and byte offset.
void Parse(pugi::xml_document& document, std::span<const std::byte> bytes, const QString& fileName);

// An XML Schema duration ("PT300.5S", "P1DT2H", "PT1H2M3.5S") as seconds. Durations with years
// or months (of no fixed length) and negative ones do not parse; value is left unchanged.
bool ParseDuration(std::string_view text, double& seconds);
// A time as instruments write it: an XML Schema duration or a plain non-negative number of
// seconds ("977", "841.42"); value is left unchanged when the text is neither.
bool ParseSeconds(std::string_view text, double& seconds);
// Raises ESpectraReaderError naming fileName and the element when the element is there but its
// text is no time ParseSeconds reads: a time that does not read is never taken as 0 s.
void RequireSeconds(const pugi::xml_node& element, const QString& fileName, const QString& what);
// An XML Schema date-time ("2003-11-22T23:45:19", optional fraction of a second and time zone)
// as the wall-clock time written, the zone offset not applied.
bool ParseDateTime(std::string_view text, TDateTime& value);

// Channel counts: non-negative numbers separated by XML white space, each rounded to a whole
// count. countedZeroes: the standard's "CountedZeroes" compression (a 0 is followed by the
// number of zero channels it stands for). More than 32768 channels, a token that is no
// non-negative number or a count beyond 2^32 - 1 raise ESpectraReaderError naming fileName and
// what (the element read).
std::vector<std::uint32_t> ParseCounts(std::string_view text, bool countedZeroes, const QString& fileName,
                                       const QString& what);

// Calibration coefficients separated by white space, each read with "." and failing that ","
// as the decimal separator; more than maxCount, or a field that is no number, raise
// ESpectraReaderError naming fileName and what (the element read).
std::vector<double> ParseCoefficients(std::string_view text, std::size_t maxCount, const QString& fileName,
                                      const QString& what);

} // namespace n42
