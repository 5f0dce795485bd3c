#!/usr/bin/env bash
# Obtains Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) at
# one pinned version through the ordinary NuGet client, checks the package
# file against a pinned SHA-256 and keeps the unpacked package in a cache
# folder outside the repository. Once per machine and version: a stamp marks
# a checked copy, and a second run only checks the stamp.
#
#   scripts/webview2-sdk.sh           restore what is missing, print the folder
#   scripts/webview2-sdk.sh --dir     only print the folder
#
# The folder is $TAMO_CROSS_CACHE/webview2-sdk/<version> (TAMO_CROSS_CACHE
# defaults to ${XDG_CACHE_HOME:-~/.cache}/tamo-cross); CMake's cache variable
# TAMO_WEBVIEW2_SDK has the same default. It holds the package as NuGet lays
# it out: build/native/include/WebView2.h, build/native/x64/WebView2Loader.dll,
# LICENSE.txt and NOTICE.txt among the rest.
set -euo pipefail

version=1.0.3719.77
# sha256 of microsoft.web.webview2.<version>.nupkg as NuGet serves it.
sha256=2f6be3a10a1a8d6d1fde986af4131dab344f8181fffe75590824e0f4b037ed73

cache="${TAMO_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamo-cross}"
dir="$cache/webview2-sdk/$version"

if [[ "${1:-}" == "--dir" ]]; then
  echo "$dir"
  exit 0
fi
if [[ "${1:-}" == "--version" ]]; then
  echo "$version"
  exit 0
fi

die() { echo "webview2-sdk: $*" >&2; exit 1; }

if [[ -f "$dir/.tamo-checked" ]]; then
  echo "$dir"
  exit 0
fi

command -v dotnet >/dev/null ||
  die "the .NET SDK (dotnet) is missing: it restores Microsoft.Web.WebView2 $version from NuGet for the Windows build"

work="$(mktemp -d "${TMPDIR:-/tmp}/tamo-webview2-sdk.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A project that only downloads the package: no build, no framework assets.
cat >"$work/sdk.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
    <DisableImplicitFrameworkReferences>true</DisableImplicitFrameworkReferences>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Microsoft.Web.WebView2" Version="[$version]" />
  </ItemGroup>
</Project>
PROJ

export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
if ! dotnet restore "$work/sdk.csproj" --packages "$work/packages" >"$work/restore.log" 2>&1; then
  cat "$work/restore.log" >&2
  die "dotnet restore could not obtain Microsoft.Web.WebView2 $version (see above)"
fi

pkg="$work/packages/microsoft.web.webview2/$version"
nupkg="$pkg/microsoft.web.webview2.$version.nupkg"
[[ -f "$nupkg" ]] || die "the restore left no $nupkg"
got="$(sha256sum "$nupkg" | cut -d' ' -f1)"
[[ "$got" == "$sha256" ]] ||
  die "Microsoft.Web.WebView2 $version has SHA-256 $got, expected $sha256"

for f in build/native/include/WebView2.h build/native/x64/WebView2Loader.dll LICENSE.txt; do
  [[ -f "$pkg/$f" ]] || die "Microsoft.Web.WebView2 $version lacks $f"
done

# The checked copy goes in whole, then the stamp: a half copy never counts.
mkdir -p "$(dirname "$dir")"
rm -rf "$dir" "$dir.tmp"
cp -a "$pkg" "$dir.tmp"
mv "$dir.tmp" "$dir"
echo "$sha256" >"$dir/.tamo-checked"
echo "$dir"
