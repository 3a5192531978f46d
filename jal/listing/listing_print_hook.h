#pragma once
// Gives the code editor's print commands the listing of a JAL main program.
void InstallProjectListingPrinter();
