// The panel's tests share the bundles and the private home of the export dialog's tests: the kit is built into
// this program too.
#include "../ExportDialogTestKit.cpp"
