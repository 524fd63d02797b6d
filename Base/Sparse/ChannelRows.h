#pragma once
// Rows over the concatenated channels of the zones a fit covers, each stored only over the one range
// of channels where it may differ from zero. A peak's shape lives in its own zones and a background
// term in one zone, while a joint fit of a whole spectrum concatenates tens of thousands of
// channels: stored densely, the hundreds of rows of such a fit were tens of megabytes cleared and
// copied on every pass of the linear stage.

#include <algorithm>
#include <cstddef>
#include <vector>

class TChannelRow
{
public:
    TChannelRow() = default;

    // Every channel zero, over a new length; the storage is kept for the next Cover.
    void Reset(std::size_t length)
    {
        FLength = length;
        FBegin = 0;
        FValues.clear();
    }

    // Makes the channels [begin, end) writable: values already there stay, new channels are zero.
    void Cover(std::size_t begin, std::size_t end)
    {
        end = std::min(end, FLength);
        if (begin >= end)
            return;
        if (FValues.empty()) {
            FBegin = begin;
            FValues.assign(end - begin, 0.0);
            return;
        }
        const std::size_t newBegin = std::min(begin, FBegin);
        const std::size_t newEnd = std::max(end, FBegin + FValues.size());
        if (newBegin < FBegin)
            FValues.insert(FValues.begin(), FBegin - newBegin, 0.0);
        FValues.resize(newEnd - newBegin, 0.0);
        FBegin = newBegin;
    }

    // The value of a channel; zero outside the covered range.
    double operator[](std::size_t channel) const
    {
        const std::size_t i = channel - FBegin; // wraps above the range for channels below it
        return i < FValues.size() ? FValues[i] : 0.0;
    }

    // A covered channel's value, to write.
    double& At(std::size_t channel) { return FValues[channel - FBegin]; }

    std::size_t size() const { return FLength; }
    // The covered range [Begin(), End()) and its values; outside it every channel is zero.
    std::size_t Begin() const { return FBegin; }
    std::size_t End() const { return FBegin + FValues.size(); }
    const double* Data() const { return FValues.data(); }

private:
    std::size_t FLength = 0;
    std::size_t FBegin = 0;
    std::vector<double> FValues;
};

using TChannelRows = std::vector<TChannelRow>;

// The range of a row outside which it is zero, with its values (values[k - begin] at channel k),
// for dense rows (the whole row) and channel rows alike.
struct TRowSpan
{
    std::size_t begin, end;
    const double* values;
};

inline TRowSpan RowSpan(const std::vector<double>& row) { return {0, row.size(), row.data()}; }
inline TRowSpan RowSpan(const TChannelRow& row) { return {row.Begin(), row.End(), row.Data()}; }
