// The AAF file builder of the import tests, for the deep-graph inputs here.
#include "../import/aaf_fixture.cpp"
