#!/usr/bin/env python3
"""Writes the WiX source of one Orvantis package for wixl.

  wxs.py --package x64|x86 --version V --dll32 PATH [--dll64 PATH]
         --tool FILE... --script RGS... --idl IDL [--unsigned] --output FILE

x64: for 64-bit Windows, the 64-bit DLL in [ProgramFiles64Folder]Orvantis for
64-bit hosts and the 32-bit DLL in [ProgramFilesFolder]Orvantis for 32-bit
hosts. x86: for 32-bit Windows, the 32-bit DLL alone; it refuses to install on
64-bit Windows. Registration goes through the Registry table (no SelfReg, which
Windows Installer can neither repair nor roll back); its rows are those of
self-registration (registry.py), written in each DLL's registry view.
The administration tool (--tool: rasadmin.js and rasadmin.cmd) goes into the
product folder, INSTALLDIR. --unsigned puts a notice that the package is not
signed into its summary information (Subject and Comments, which Explorer
shows in the file's properties).
"""

import argparse
import os
import sys
from xml.sax.saxutils import quoteattr

import registry

# Fixed for the life of the product: each package's upgrade code, and each
# component's id (a component keeps its id while its content keeps its place).
UPGRADE_CODES = {
    "x64": "{5A1F2E0B-7C4D-4E8A-9B3F-2D6C8E1A4F70}",
    "x86": "{C3B8D9E2-1F6A-4B7C-8D5E-9A0F1B2C3D41}",
}
COMPONENT_GUIDS = {
    "x64": "{8E2D4C1A-3B5F-4A6E-9C7D-0F1E2A3B4C52}",
    "x86": "{1D3F5B7A-9C2E-4F6A-8B0D-2E4F6A8C0B63}",
}
TOOL_COMPONENT_GUIDS = {
    "x64": "{18C2B7B1-CEF4-4192-87BA-C7C69DE41F1F}",
    "x86": "{3AC4E232-2521-4A81-916F-5E0248EF6EE4}",
}
MANUFACTURER = "The Orvantis project"
UNSIGNED_NOTICE = ("NOT SIGNED: neither this package nor the DLLs in it carry a digital signature. "
                   "Before installing, compare its SHA-256 with the SHA256SUMS of the release "
                   "(UNSIGNED.txt beside the packages says how).")


def registry_elements(rows, file_id, directory_id, platform, indent):
    """RegistryValue elements of ROWS for the DLL File FILE_ID in DIRECTORY_ID."""
    lines = []
    for row in rows:
        key = row.key.replace("%TYPELIB_PLATFORM%", platform)
        value = (row.value.replace("%MODULE_DIR%", f"[{directory_id}]")
                 .replace("%MODULE_LONG%", f"[#{file_id}]")
                 .replace("%MODULE%", f"[!{file_id}]"))
        attributes = [("Root", "HKLM"), ("Key", "Software\\Classes\\" + key)]
        if row.name is not None:
            attributes.append(("Name", row.name))
        attributes += [("Value", value), ("Type", "string")]
        text = " ".join(f"{name}={quoteattr(text)}" for name, text in attributes)
        lines.append(f"{indent}<RegistryValue {text}/>")
    return lines


def component(component_id, guid, win64, file_id, source, directory_id, platform, rows):
    indent = " " * 10
    head = f'        <Component Id="{component_id}" Guid="{guid}"' + (' Win64="yes">' if win64 else ">")
    file_line = (f'{indent}<File Id="{file_id}" Name="Orvantis.dll" '
                 f'Source={quoteattr(source)} KeyPath="yes"/>')
    return ([head, file_line]
            + registry_elements(rows, file_id, directory_id, platform, indent)
            + ["        </Component>"])


def tool_component(package, sources):
    """The administration tool's files, in the product folder; the first one
    is the component's key."""
    head = (f'        <Component Id="Tool" Guid="{TOOL_COMPONENT_GUIDS[package]}"'
            + (' Win64="yes">' if package == "x64" else ">"))
    files = []
    for index, source in enumerate(sources):
        name = os.path.basename(source)
        key = ' KeyPath="yes"' if index == 0 else ""
        files.append(f'          <File Id={quoteattr("Tool." + name)} Name={quoteattr(name)} '
                     f'Source={quoteattr(source)}{key}/>')
    return [head, *files, "        </Component>"]


def directory(folder_id, directory_id, components):
    return ([f'    <Directory Id="{folder_id}">',
             f'      <Directory Id="{directory_id}" Name="Orvantis">']
            + components
            + ["      </Directory>", "    </Directory>"])


def upgrade_elements(upgrade_code, version):
    """Major upgrades: this package replaces any installed version up to its
    own, the same version of another build included (each build has a product
    code of its own), and refuses to install over a newer one. (wixl's
    MajorUpgrade cannot take the same version, and it drops UpgradeVersion's
    IncludeMaximum: the bound is the next patch version, exclusive.)"""
    major, minor, patch = (int(part) for part in version.split("."))
    following = f"{major}.{minor}.{patch + 1}"
    return [
        f'    <Upgrade Id="{upgrade_code}">',
        f'      <UpgradeVersion Minimum="0.0.0" IncludeMinimum="yes" Maximum="{following}" '
        'Property="ORVANTIS_REPLACED"/>',
        f'      <UpgradeVersion Minimum="{version}" IncludeMinimum="no" OnlyDetect="yes" '
        'Property="ORVANTIS_NEWER"/>',
        '    </Upgrade>',
        '    <Condition Message="A newer version of Orvantis is already installed; '
        'uninstall it first to install this one.">NOT ORVANTIS_NEWER</Condition>',
        '    <InstallExecuteSequence>',
        '      <RemoveExistingProducts After="InstallValidate"/>',
        '    </InstallExecuteSequence>',
    ]


def package_source(package, version, dll32, dll64, rows, tool, signed):
    if package == "x64":
        # The ProgID, type-library and interface keys are one for both views:
        # the 64-bit DLL writes them, the 32-bit DLL its class keys and its
        # type library's win32 entry (HELPDIR has room for one folder only).
        rows32 = [row for row in rows if not row.shared or "%TYPELIB_PLATFORM%" in row.key]
        directories = (
            directory("ProgramFiles64Folder", "INSTALLDIR",
                      component("Orvantis64", COMPONENT_GUIDS["x64"], True, "Orvantis64.dll",
                                dll64, "INSTALLDIR", "win64", rows)
                      + tool_component(package, tool))
            + directory("ProgramFilesFolder", "INSTALLDIR32",
                        component("Orvantis32", COMPONENT_GUIDS["x86"], False, "Orvantis32.dll",
                                  dll32, "INSTALLDIR32", "win32", rows32)))
        refs = ["Orvantis64", "Orvantis32"]
        condition = ("VersionNT64",
                     f"This package is for 64-bit Windows. On 32-bit Windows install "
                     f"Orvantis-{version}-x86.msi.")
    else:
        directories = directory("ProgramFilesFolder", "INSTALLDIR",
                                component("Orvantis32", COMPONENT_GUIDS["x86"], False,
                                          "Orvantis32.dll", dll32, "INSTALLDIR", "win32", rows)
                                + tool_component(package, tool))
        refs = ["Orvantis32"]
        condition = ("NOT VersionNT64",
                     f"This package is for 32-bit Windows. On 64-bit Windows install "
                     f"Orvantis-{version}-x64.msi, which holds the 64-bit and the 32-bit "
                     f"Orvantis.dll.")
    bits = "64-bit" if package == "x64" else "32-bit"
    description = f"Orvantis {version}: remote-access port administration for {bits} Windows"
    notice = "" if signed else f" Comments={quoteattr(UNSIGNED_NOTICE)}"
    if not signed:
        description += " (NOT SIGNED)"
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
        f'  <Product Id="*" Name="Orvantis" Language="1033" Version="{version}"',
        f'           Manufacturer="{MANUFACTURER}" UpgradeCode="{UPGRADE_CODES[package]}">',
        '    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"',
        f'             Description={quoteattr(description)}{notice}',
        f'             Manufacturer="{MANUFACTURER}"/>',
        *upgrade_elements(UPGRADE_CODES[package], version),
        '    <Media Id="1" Cabinet="Orvantis.cab" EmbedCab="yes"/>',
        f'    <Condition Message={quoteattr(condition[1])}>{condition[0]}</Condition>',
        '    <Property Id="ARPNOMODIFY" Value="1"/>',
        '    <Directory Id="TARGETDIR" Name="SourceDir">',
        *directories,
        '    </Directory>',
        '    <Feature Id="Orvantis" Title="Orvantis" Level="1">',
        *[f'      <ComponentRef Id="{ref}"/>' for ref in refs + ["Tool"]],
        '    </Feature>',
        '  </Product>',
        '</Wix>',
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", choices=["x64", "x86"], required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--dll32", required=True)
    parser.add_argument("--dll64")
    parser.add_argument("--tool", nargs="+", required=True)
    parser.add_argument("--script", nargs="+", required=True)
    parser.add_argument("--idl", required=True)
    parser.add_argument("--unsigned", action="store_true")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    if arguments.package == "x64" and not arguments.dll64:
        parser.error("the x64 package needs --dll64")
    rows = registry.self_registration_rows(arguments.script, arguments.idl)
    source = package_source(arguments.package, arguments.version, arguments.dll32,
                            arguments.dll64, rows, arguments.tool, not arguments.unsigned)
    with open(arguments.output, "w", encoding="utf-8") as output:
        output.write(source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
