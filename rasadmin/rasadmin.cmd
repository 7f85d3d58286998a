@echo off
rem rasadmin.cmd - runs rasadmin.js, which lies beside it, with the arguments
rem as given, under the script host of the machine's own architecture:
rem   rasadmin [/server:NAME[,NAME...]] [/user:ACCOUNT] [options] [action]
rem "rasadmin /?" prints every option. On 64-bit Windows that host is the 64-bit
rem cscript, which loads the 64-bit Orvantis.dll, also when a 32-bit program
rem starts this file: a 32-bit process sees SysWOW64 as System32 and reaches the
rem real System32 as Sysnative, a name that only 32-bit processes on 64-bit
rem Windows have. The exit code is the tool's.
setlocal
set "rasadmin_host=%SystemRoot%\System32\cscript.exe"
if exist "%SystemRoot%\Sysnative\cscript.exe" set "rasadmin_host=%SystemRoot%\Sysnative\cscript.exe"
"%rasadmin_host%" //nologo "%~dp0rasadmin.js" %*
exit /b %ERRORLEVEL%
