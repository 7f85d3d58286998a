// The echo floor for the tool's listing: the plainest JScript walk that reads
// the same 14 properties of every port and echoes one line per port.
var srv = new ActiveXObject("Orvantis.RRASServer");
srv.Connect();
srv.Refresh();
for (var e = new Enumerator(srv); !e.atEnd(); e.moveNext()) {
  var p = e.item();
  WScript.Echo(p.Name + "," + p.MediaName + "," + p.DeviceName + "," + p.DeviceType + "," +
               p.Condition + "," + p.ConditionName + "," + p.Username + "," + p.Domain + "," +
               p.RemoteMachine + "," + p.IP + "," + p.ConnectDuration + "," + p.BytesIn + "," +
               p.BytesOut + "," + p.Speed);
}
