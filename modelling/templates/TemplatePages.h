#pragma once
// The pages of the template editor, one class per kind (not part of the library's interface):
// TemplatePagesSolids.cpp holds the kinds 0 to 7, TemplatePagesProfiles.cpp the kinds 8 to 14.

#include "TemplateEditor.h"

namespace TemplatePages {

// Field specifications.
TFieldSpec LengthField(const char* name, const char* ru, const char* en, double value);
TFieldSpec DiameterField(const char* name, const char* ru, const char* en, double value);
TFieldSpec NameField(const char* name, const char* ru, const char* en, const char* value);
TFieldSpec CheckField(const char* name, const char* ru, const char* en, bool value = false,
                      TFieldGroup group = TFieldGroup::Geometry);
TFieldSpec OptionField(const char* name, const char* ru, const char* en, bool value, TFieldGroup group);
TFieldSpec DisplayField(const char* name, const char* ru, const char* en, TFieldGroup group = TFieldGroup::Geometry);
// A material combo and its density field.
void AddMaterial(std::vector<TFieldSpec>& fields, const char* combo, const char* density, const char* ru,
                 const char* en);

// nullptr for a kind of the other file.
std::unique_ptr<TTemplateEditor> CreateSolidPage(int kind, const TTemplateMaterials& materials,
                                                 TEditorLanguage language);
std::unique_ptr<TTemplateEditor> CreateProfilePage(int kind, const TTemplateMaterials& materials,
                                                   TEditorLanguage language);

// A field name written in Latin-1.
inline QString S(const char* latin)
{
    return QString::fromLatin1(latin);
}

// x rounded to the nearest whole number, halves to the even one.
int RoundEven(double x);

} // namespace TemplatePages
