// The plain floor for the tool's listing: the plainest JScript walk that
// reads the same 14 properties of every port into an array of lines, joins
// them and writes them with one Echo.
var srv = new ActiveXObject("Orvantis.RRASServer");
srv.Connect();
srv.Refresh();
var lines = [];
for (var e = new Enumerator(srv); !e.atEnd(); e.moveNext()) {
  var p = e.item();
  lines.push(p.Name + "," + p.MediaName + "," + p.DeviceName + "," + p.DeviceType + "," +
             p.Condition + "," + p.ConditionName + "," + p.Username + "," + p.Domain + "," +
             p.RemoteMachine + "," + p.IP + "," + p.ConnectDuration + "," + p.BytesIn + "," +
             p.BytesOut + "," + p.Speed);
}
WScript.Echo(lines.join("\r\n"));
WScript.Quit(0);
