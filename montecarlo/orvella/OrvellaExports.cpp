// The exported operations of the Orvella library over its one instance per process.
#include "Orvella.h"
#include "OrvellaLibrary.h"

namespace {

orvella::OrvellaLibrary& Library()
{
    // Built by the first exported call that gets here and kept until the process ends, so settings
    // and results carry over from one call to the next.
    static orvella::OrvellaLibrary library;
    return library;
}

} // namespace

extern "C" {

ORVELLA_API std::int32_t Orvella_Prepare(const orvella::GeometrySettings* geometry,
                                         const orvella::MaterialSettings* materials,
                                         const orvella::CalculationParameters* parameters)
{
    if (!geometry || !materials || !parameters) {
        Library().Reset();
        return orvella::OrvellaInvalidSettings;
    }
    try {
        // The options are read anew at each Prepare and must be set before it, since Prepare
        // starts the streams and workers from them. A variable unset since then falls back to its
        // default.
        Library().SetOptions(orvella::OptionsFromEnvironment());
        return Library().Prepare(*geometry, *materials, *parameters);
    } catch (...) {
        // Nothing may cross the C boundary.
        Library().Reset();
        return orvella::OrvellaMemoryError;
    }
}

ORVELLA_API const orvella::FluxSpectrumResult* Orvella_Calculate(std::int32_t histories, bool finish)
{
    try {
        return Library().Calculate(histories, finish);
    } catch (...) {
        return nullptr;
    }
}

ORVELLA_API void Orvella_Reset()
{
    Library().Reset();
}
}
