# Windows packages: made by `make package-windows` (scripts in tests/wine and packaging/).
