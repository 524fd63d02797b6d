#pragma once
// Writes the Materials and Absorptions databases (SQLite) from the XCOM element tables and the
// laboratory materials. Each file is built under a temporary name and renamed over the old one only
// when complete, so a failed run never leaves a half-filled database behind.

#include "LabMaterials.h"
#include "XcomTable.h"

#include <filesystem>
#include <vector>

// tables[z - 1] is element z; the Elements table gets symbols and atomic masses from xraylib.
void WriteMaterialsDatabase(const std::filesystem::path& file, const std::vector<TXcomTable>& tables,
                            const std::vector<TLabMaterial>& materials);
void WriteAbsorptionsDatabase(const std::filesystem::path& file, const std::vector<TXcomTable>& tables);
