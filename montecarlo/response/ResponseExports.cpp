// The exported operations of the Response library over its one instance per process.
#include "Response.h"
#include "ResponseLibrary.h"

#include <exception>

namespace {

response::ResponseLibrary& Library()
{
    static response::ResponseLibrary library;
    return library;
}

} // namespace

extern "C" {

RESPONSE_API std::int32_t Response_Prepare(const response::GeometrySettings* geometry,
                                           const response::MaterialSettings* materials,
                                           const response::CalculationParameters* parameters)
{
    if (!geometry || !materials || !parameters) {
        Library().Reset();
        return response::ResponseInvalidSettings;
    }
    try {
        Library().SetOptions(response::OptionsFromEnvironment());
        return Library().Prepare(*geometry, *materials, *parameters);
    } catch (...) {
        Library().Reset();
        return response::ResponseMemoryError;
    }
}

RESPONSE_API response::ResponseResult* Response_Calculate(std::int32_t histories, double energy, double width)
{
    try {
        return Library().Calculate(histories, energy, width);
    } catch (...) {
        // Nothing may cross the C boundary; the record keeps what the last complete calculation left.
        return const_cast<response::ResponseResult*>(&Library().Result());
    }
}

RESPONSE_API void Response_Reset()
{
    Library().Reset();
}
}
