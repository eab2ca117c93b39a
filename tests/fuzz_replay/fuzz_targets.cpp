// The fuzz targets themselves, built with the normal compiler so that the
// replay runs exactly the code the fuzzer ran.
#include "../../fuzz/targets/fuzz_support.cpp"
#include "../../fuzz/targets/rpp_export.cpp"
#include "../../fuzz/targets/cfb_read.cpp"
#include "../../fuzz/targets/aaf_import.cpp"
#include "../../fuzz/targets/project_xml.cpp"
#include "../../fuzz/targets/dawproject.cpp"
#include "../../fuzz/targets/mxf_unwrap.cpp"
