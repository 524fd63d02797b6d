// The translation unit that compiles the shared precompiled header (cmake/BuildSpeed.cmake); the
// forms libraries and programs reuse it. Nothing else lives here.
