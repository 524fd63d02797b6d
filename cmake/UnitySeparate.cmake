# Test files that compile outside the unity batches (cmake/BuildSpeed.cmake, SUITE_UNITY): each
# defines a file-local name that another test file of the same program defines too, or its headers
# clash with a using-directive at the top level of another.
set(SUITE_UNITY_SEPARATE
  Base/Sparse/tests/UfFitZonesTest.cpp
  Base/readers/tests/MarkedTextSpectraReaderTest.cpp
  Base/readers/tests/NivoSpectraReaderTest.cpp
  Base/readers/tests/ReaderManagerTest.cpp
  Base/readers/tests/SmallVendorReadersTest.cpp
  Base/readers/tests/WSPSpectraReaderTest.cpp
  Base/tests/LCalibratedTextTest.cpp
  Base/tests/LSpectrumDriversTest.cpp
  Base/tests/LSpectrumSynthesisTest.cpp
  Base/tests/LSpectrumUtilsTest.cpp
  Base/tests/LSpectrumZonesTest.cpp
  Base/tests/StrPropHandlerTest.cpp
  efficiency/tests/EfMaterialsRecalcTest.cpp
  efficiency/tests/EfNuclPropertiesTest.cpp
  efficiency/tests/EfOptionsTest.cpp
  efficiency/tests/EfSelectCalibrationTest.cpp
  efficiency/tests/EfZonesTest.cpp
  efficiency/tests/EffRegEfrTest.cpp
  efficiency/tests/EffRegModelTest.cpp
  efficiency/tests/SewRelativeFitTest.cpp
  generators/Kernmat/tests/KernmatSessionTest.cpp
  generators/Wendal/tests/WendalSessionTest.cpp
  generators/Wendal/tests/WendalTestSetup.cpp
  modelling/forms/tests/GeodraftMainFormTest.cpp
  modelling/forms/tests/ResultsPageTest.cpp
  modelling/objects/tests/TemplatesTest.cpp
  modelling/run/tests/ResultFileTest.cpp
  modelling/templates/tests/TemplatePreviewsTest.cpp
  montecarlo/orvella/tests/PointFluxTest.cpp
  montecarlo/orvella/tests/SourceObjectTest.cpp
  montecarlo/response/tests/ResponseTransportTest.cpp
  source-editor/tests/DovazoviziHandBackTest.cpp
  source-editor/tests/SrcbookFormsTest.cpp
)
